#pragma once

#include "platform/engine/FileIO.h"
#include "runtime/String.h"

#include <tinyxml.h>

// The engine's system options, a plain XML file of ours among the writable files:
//   <systemconfig><option id="resolution" value="1024x768"/> ... </systemconfig>
// Known options: "resolution" (WIDTHxHEIGHT), "colordepth", "fullscreen" ("on" or "off"),
// "refresh", "viewdist", "effects", "musicpath" (a folder of the player's own music), "server"
// (the game server as HOST or HOST:PORT) and "datafiles" ("scrambled" or "plain").
class SystemConfigBase {
public:
    static constexpr const char* FileName = "SystemConfig.xml";
    static constexpr const char* RootName = "systemconfig";
    static constexpr const char* DefaultServerHost = "game.skirace.invalid";
    static constexpr int DefaultServerPort = 80;

    SystemConfigBase();
    virtual ~SystemConfigBase();
    SystemConfigBase(const SystemConfigBase&) = delete;
    SystemConfigBase& operator=(const SystemConfigBase&) = delete;

    // Reads the options file from the writable folder; a missing file gives the defaults, one
    // that does not parse is kept aside (logged) and the defaults are used. True when options of
    // an earlier run were read.
    bool Load();
    // Writes the options file atomically.
    bool Save();

    // The option's text; empty when it is not set.
    String GetSelectedOptionString(const char* name) const;
    // The option as a decimal int; -1 when it is not set or no int.
    int GetSelectedOptionInt(const char* name) const;
    void SetSelectedOption(const char* name, const String& value);

    // The game server's host and port; the defaults when "server" is unset or malformed (logged).
    void GetServer(String& host, int& port) const;
    // "plain" gives plain data files; everything else, and no value, scrambled ones.
    FileIO::DataFiles GetDataFiles() const;

private:
    TiXmlElement* Root() const;

    TiXmlDocument* mpDocument = nullptr;
};
