#pragma once

#include "platform/engine/FileIO.h"
#include "platform/engine/SystemConfigBase.h"
#include "runtime/String.h"

#include <tinyxml.h>

#include <string>

// The engine's system object and its process-wide services. The file access, the system options
// and the writable folder exist without a running application, so that configuration code and
// its tests work on their own.
class KroSystem {
public:
    // The file access of the installation (root and data-file mode).
    static FileIO& GetFileIO();
    // The engine's system options.
    static SystemConfigBase& GetSystemConfig();
    // The folder of the writable files (see WritableFile::GetDirectory).
    static std::string GetWritableDirectory();

    // Loads an installed XML file through the file access (the system's when null). Null, with a
    // logged error, when it cannot be read or parsed. The caller owns the document.
    static TiXmlDocument* LoadXmlDocument(const String& name, const FileIO* fileAccess);
    // Loads a writable XML file. Null when it does not exist; a file that does not parse is
    // renamed aside (".bad", logged) and null returned, so that a fresh file can be started
    // without losing the old one. The document remembers its path for saving.
    static TiXmlDocument* LoadWritableXmlDocument(const String& name);
    // A new empty writable document (an XML declaration) that will be saved under the name.
    static TiXmlDocument* CreateWritableXmlDocument(const String& name);
    // Saves a writable document atomically with mode 0600.
    static bool SaveWritableXmlDocument(TiXmlDocument* document);

    // The scan code of an engine key code (Keys.h); a scan code does not depend on the held
    // modifiers, which callers may pass (0 for none).
    static int KeyToScanCode(int keyCode, int modifiers);
    // The scan code of the key that types a character, in either letter case.
    static int CharToScanCode(int character);
    // The key poll of the race controls: 1 in the low byte while the key of that scan code is
    // held, 0 otherwise (also for scan codes out of range).
    static int GetKeyState(int scanCode);
    // Fed by the input backend on every press and release.
    static void SetKeyState(int scanCode, bool down);
};
