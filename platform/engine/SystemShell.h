#pragma once

class KroSystem;
struct BufferParams;
struct DisplayMode;

// What the program's platform shell does for the engine (platform/shell/PlatformShell.h is the
// real one; the engine only holds the interface, since the display, sound, GUI and network lie
// above it). The application run attaches the shell once its system stands, hands it the
// application's display-mode request, and detaches it after the application has been deleted.
class SystemShell {
public:
    virtual ~SystemShell() = default;
    // The system is made and the start-up is about to begin: register frame services.
    virtual void Attach(KroSystem& system) = 0;
    // The engine's display-mode operation: opens the display and what depends on it; false
    // (logged) when the display cannot be opened.
    virtual bool SetDisplayMode(const DisplayMode& mode, const BufferParams& buffers) = 0;
    // The application is gone: closes everything the system still holds, the GUI system and the
    // string table first, and leaves the system's pointers null.
    virtual void Detach(KroSystem& system) = 0;
};
