/*
 * Keeps the system options in one writable XML document of "option" elements, each with an id and
 * a value, under the root. Load replaces the document. Reads go through Root, which adds a missing
 * root element, and SetSelectedOption creates the document and the option when needed. GetServer
 * and GetDataFiles turn option strings into typed settings.
 */
#include "platform/engine/SystemConfigBase.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/XmlTools.h"
#include "runtime/Log.h"

SystemConfigBase::SystemConfigBase() = default;

SystemConfigBase::~SystemConfigBase()
{
    delete mpDocument;
}

bool SystemConfigBase::Load()
{
    // The earlier document is deleted, so calling Load again does not keep two.
    delete mpDocument;
    mpDocument = KroSystem::LoadWritableXmlDocument(FileName, RootName);
    if (mpDocument)
        return true;
    // A fresh document takes the place of the unreadable or missing one; false marks that no
    // earlier options were read.
    mpDocument = KroSystem::CreateWritableXmlDocument(FileName);
    return false;
}

bool SystemConfigBase::Save()
{
    // Without a document, Save first reads the file again.
    if (!mpDocument)
        Load();
    return mpDocument && KroSystem::SaveWritableXmlDocument(mpDocument);
}

TiXmlElement* SystemConfigBase::Root() const
{
    if (!mpDocument)
        return nullptr;
    TiXmlElement* root = mpDocument->RootElement();
    // A const method may still add the root, because the document is reached through a pointer.
    if (!root)
        root = mpDocument->LinkEndChild(new TiXmlElement(RootName))->ToElement();
    return root;
}

String SystemConfigBase::GetSelectedOptionString(const char* name) const
{
    // The default given here is what an absent option yields: empty text.
    TiXmlElement* option = XmlTools::GetElement(Root(), "option", String(name), false);
    return XmlTools::GetAttribute(option, nullptr, "value", String());
}

int SystemConfigBase::GetSelectedOptionInt(const char* name) const
{
    TiXmlElement* option = XmlTools::GetElement(Root(), "option", String(name), false);
    return XmlTools::GetAttribute(option, nullptr, "value", -1);
}

void SystemConfigBase::SetSelectedOption(const char* name, const String& value)
{
    if (!mpDocument)
        mpDocument = KroSystem::CreateWritableXmlDocument(FileName);
    TiXmlElement* root = Root();
    // An existing option is updated in place, so each id appears once.
    TiXmlElement* option = XmlTools::GetElement(root, "option", String(name), false);
    if (!option) {
        option = new TiXmlElement("option");
        option->SetAttribute("id", name);
        root->LinkEndChild(option);
    }
    option->SetAttribute("value", value.c_str());
}

void SystemConfigBase::GetServer(String& host, int& port) const
{
    host = String(DefaultServerHost);
    port = DefaultServerPort;
    String server = GetSelectedOptionString("server");
    if (server.IsEmpty())
        return;
    const std::string& text = server.Std();
    // The last colon splits off the port: "host:8080" gives "host" and 8080. Without a colon,
    // colon is npos, substr keeps the whole text, and the port stays 80.
    size_t colon = text.rfind(':');
    std::string name = text.substr(0, colon);
    int number = DefaultServerPort;
    // An empty host (as in ":8080") or one containing a blank, slash or tab is refused. So is a
    // port outside 1 to 65535.
    bool valid = !name.empty() && name.find_first_of(" /\t") == std::string::npos;
    if (valid && colon != std::string::npos)
        valid = XmlTools::ParseInt(text.c_str() + colon + 1, number) && number > 0 && number < 65536;
    // The defaults assigned at the top remain in place.
    if (!valid) {
        LogError("invalid system option server '%s'", server.c_str());
        return;
    }
    host = String(name);
    port = number;
}

FileIO::DataFiles SystemConfigBase::GetDataFiles() const
{
    // Only the exact text "plain" selects plain files; letter case matters.
    return GetSelectedOptionString("datafiles") == "plain" ? FileIO::DataFiles::Plain : FileIO::DataFiles::Scrambled;
}
