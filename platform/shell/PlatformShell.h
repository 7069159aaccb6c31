#pragma once

#include "platform/engine/FrameService.h"
#include "platform/engine/SystemShell.h"

#include <memory>

class Display;
class GlRenderer;
class InputSystem;
class Network;
class SceneRenderer;
class SoundRenderer;

// The engine's wiring to the platform: what the application's display-mode request opens, what
// each frame does around the application, and the order in which it all closes.
//
// SetDisplayMode opens the Display (a window, or headless), the GlRenderer and the SceneRenderer
// (KroSystem::mpRenderer), the sound renderer (none: a warning, and the game runs silent), the
// InputSystem and the Network (a frame service after the shell), and hands the program's command
// line to the update query. Each frame the shell pumps the input before the events (SDL's quit
// request, SIGTERM and SIGINT become KroSystem::Shutdown with code 0), gives each event to the
// GUI system first (an event it used goes no further), advances the GUI to the application time
// after the events, and shows the frame once after the mode has drawn it (modes draw between the
// renderer's BeginScene and EndScene). Detach deletes the GUI system, the string table, the
// network, the input, the sound renderer, the renderers and the display, in this order.
class PlatformShell : public SystemShell, public FrameService {
public:
    struct Settings {
        // Sound goes to a loopback device instead of the default one (tests measure what would
        // be heard with SoundRenderer::Render).
        bool loopbackSound = false;
        // The window title.
        const char* title = "SkiRace";
    };

    PlatformShell();
    explicit PlatformShell(const Settings& settings);
    ~PlatformShell() override;
    PlatformShell(const PlatformShell&) = delete;
    PlatformShell& operator=(const PlatformShell&) = delete;

    void Attach(KroSystem& system) override;
    bool SetDisplayMode(const DisplayMode& mode, const BufferParams& buffers) override;
    void Detach(KroSystem& system) override;

    void Update() override;
    bool HandleEvent(const Event& event) override;
    void UpdateAfterEvents(double time) override;
    void FinishFrame() override;

    // What SetDisplayMode opened; null before.
    Display* GetDisplay() const { return mDisplay.get(); }
    GlRenderer* GetGlRenderer() const { return mGlRenderer.get(); }

private:
    void Close();

    Settings mSettings;
    KroSystem* mpSystem = nullptr;
    std::unique_ptr<Display> mDisplay;
    std::unique_ptr<GlRenderer> mGlRenderer;
    std::unique_ptr<SceneRenderer> mSceneRenderer;
    std::unique_ptr<SoundRenderer> mSoundRenderer;
    std::unique_ptr<InputSystem> mInput;
    std::unique_ptr<Network> mNetwork;
    bool mSignalsInstalled = false;
};
