#include "platform/engine/KroSystem.h"

#include "platform/engine/Keys.h"
#include "platform/engine/WritableFile.h"
#include "runtime/Log.h"

#include <sys/stat.h>

namespace {

// Held keys by scan code (SDL numbers them below 512).
constexpr int ScanCodeCount = 512;
bool gKeyDown[ScanCodeCount];

// A writable file's name; plain names only, so that it stays inside the writable folder.
bool WritablePath(const String& name, std::string& path)
{
    String normalized;
    if (!FileIO::NormalizePath(name, normalized)) {
        LogError("refused file path '%s'", name.c_str());
        return false;
    }
    path = KroSystem::GetWritableDirectory() + "/" + normalized.Std();
    return true;
}

}

FileIO& KroSystem::GetFileIO()
{
    static FileIO fileIO;
    return fileIO;
}

SystemConfigBase& KroSystem::GetSystemConfig()
{
    static SystemConfigBase systemConfig;
    return systemConfig;
}

std::string KroSystem::GetWritableDirectory()
{
    return WritableFile::GetDirectory(GetFileIO().GetRoot());
}

TiXmlDocument* KroSystem::LoadXmlDocument(const String& name, const FileIO* fileAccess)
{
    const FileIO& access = fileAccess ? *fileAccess : GetFileIO();
    std::string bytes;
    if (!access.ReadFile(name, bytes))
        return nullptr;
    auto* document = new TiXmlDocument(name.c_str());
    document->Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document->Error() || !document->RootElement()) {
        LogError("could not parse xml file '%s' (line %d: %s)", name.c_str(), document->ErrorRow(), document->ErrorDesc());
        delete document;
        return nullptr;
    }
    return document;
}

TiXmlDocument* KroSystem::LoadWritableXmlDocument(const String& name)
{
    std::string path;
    if (!WritablePath(name, path))
        return nullptr;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return nullptr;
    auto* document = new TiXmlDocument(path.c_str());
    if (document->LoadFile(TIXML_ENCODING_UTF8) && document->RootElement())
        return document;
    std::string aside = WritableFile::KeepAside(path);
    if (aside.empty())
        LogError("could not parse xml file '%s' (line %d: %s), could not keep it aside", path.c_str(),
                 document->ErrorRow(), document->ErrorDesc());
    else
        LogError("could not parse xml file '%s' (line %d: %s), kept aside as '%s'", path.c_str(), document->ErrorRow(),
                 document->ErrorDesc(), aside.c_str());
    delete document;
    return nullptr;
}

TiXmlDocument* KroSystem::CreateWritableXmlDocument(const String& name)
{
    std::string path;
    if (!WritablePath(name, path))
        return nullptr;
    auto* document = new TiXmlDocument(path.c_str());
    document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    return document;
}

bool KroSystem::SaveWritableXmlDocument(TiXmlDocument* document)
{
    if (!document)
        return false;
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document->Accept(&printer);
    return WritableFile::SaveAtomically(document->Value(), printer.Str(), 0600);
}

int KroSystem::KeyToScanCode(int keyCode, int /*modifiers*/)
{
    return Key::ToScanCode(keyCode);
}

int KroSystem::CharToScanCode(int character)
{
    return Key::CharToScanCode(character);
}

int KroSystem::GetKeyState(int scanCode)
{
    return (scanCode >= 0 && scanCode < ScanCodeCount && gKeyDown[scanCode]) ? 1 : 0;
}

void KroSystem::SetKeyState(int scanCode, bool down)
{
    if (scanCode >= 0 && scanCode < ScanCodeCount)
        gKeyDown[scanCode] = down;
}
