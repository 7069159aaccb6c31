#pragma once

#include <string>

class AppConfig;
class Command;
class Event;
class FileIO;
class GuiElement;
class GuiSystem;
class Mode;
class StringTable;
class Texture;

// The application the engine runs. KroMain gets it from the program's exported factory
// createApplication, calls PreStartup, CreateGuiSystem, CreateStringTable, Startup and
// PostStartup in this order (a false or null result ends the start-up), then each frame updates
// and draws the current mode. The virtual operations are in the order the engine's slots have.
class KroApplication {
public:
    KroApplication();
    // Deletes the application configuration stored with SetAppConfig.
    virtual ~KroApplication();
    KroApplication(const KroApplication&) = delete;
    KroApplication& operator=(const KroApplication&) = delete;

    // Configuration and options; the default accepts.
    virtual bool PreStartup(FileIO& fileAccess, Command& command);
    virtual bool Startup();
    virtual bool PostStartup(Command& command);
    // True when the engine found no system options of an earlier run.
    virtual bool IsFirstStart();
    virtual Mode* GetCurrentMode();
    // The GUI system the engine keeps (owned by the engine); the default has none, which ends
    // the start-up.
    virtual GuiSystem* CreateGuiSystem();
    // The string table the engine keeps (owned by the engine); the default has none.
    virtual StringTable* CreateStringTable(FileIO& fileAccess);
    // Called once per frame before the heartbeat; the default does nothing.
    virtual void Idle();
    // The application time in seconds, once per frame.
    virtual void HeartBeat(double time);
    // Passes the event to the current mode; true when it was consumed.
    virtual bool HandleEvent(const Event& event);
    // Passes the GUI element's action to the current mode.
    virtual void NotifyElementAction(GuiElement* element);
    // Replaces the application's placeholders in a text; the default has none and returns true.
    virtual bool ExpandPlaceholders(std::wstring& text);
    // Lets the application finish a texture the engine loads; the default does nothing.
    virtual void Load(::Texture& texture, int flags);

    // Makes mode current: the old mode's NotifyDeactivation, then the new one's
    // NotifyActivation. The application keeps owning its modes.
    void SetMode(Mode* mode);
    // The application configuration, or null.
    AppConfig* GetAppConfig() const { return mpAppConfig; }

    // Set by the engine before PreStartup.
    void SetFirstStart(bool firstStart) { mFirstStart = firstStart; }

protected:
    // Stores the application configuration; the engine side owns it from now on.
    void SetAppConfig(AppConfig* config);

private:
    Mode* mpCurrentMode = nullptr;
    AppConfig* mpAppConfig = nullptr;
    bool mFirstStart = false;
};

// The program's exported factory: a new application, or null.
extern "C" KroApplication* createApplication();
