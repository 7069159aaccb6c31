#pragma once

#include <tinyxml.h>

// The application configuration document, read only. Owns the document it is given.
class AppConfig {
public:
    // Takes the document (may be null: then every reader finds nothing).
    explicit AppConfig(TiXmlDocument* document);
    virtual ~AppConfig();
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // The document's root element; null when there is none.
    TiXmlElement* GetRoot() const { return mpRoot; }

private:
    TiXmlDocument* mpDocument;
    TiXmlElement* mpRoot;
};
