/*
 * Owns an XML document, caching its root element, and deletes the document when destroyed.
 */
#include "platform/engine/AppConfig.h"

AppConfig::AppConfig(TiXmlDocument* document)
    : mpDocument(document), mpRoot(document ? document->RootElement() : nullptr)
{
}

AppConfig::~AppConfig()
{
    delete mpDocument;
}
