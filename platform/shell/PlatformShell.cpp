/*
 * Wires KroSystem to the platform. Attach registers the shell as a frame service and installs
 * SIGTERM and SIGINT handlers. SetDisplayMode creates the display, renderers, sound, input and
 * network and publishes each through the system's pointers. Detach clears them through Close and
 * restores the earlier handlers. The handler only records the signal in a file-scope flag, and
 * Update turns that flag, or a quit found while pumping input, into a shutdown.
 */
#include "platform/shell/PlatformShell.h"

#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/InputSystem.h"
#include "platform/gui/StringTable.h"
#include "platform/network/Network.h"
#include "platform/network/UpdateQuery.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/Log.h"

#include <SDL.h>

#include <csignal>

namespace {

// The termination signal that arrived (0 for none); the frame loop turns it into a shutdown.
volatile std::sig_atomic_t gSignal = 0;
// The handlers in force before Attach, which Detach puts back.
struct sigaction gPreviousTerm;
struct sigaction gPreviousInt;

// Only stores the number, since a handler may interrupt any code; the shutdown itself waits for
// Update.
void OnTerminationSignal(int signal)
{
    gSignal = signal;
}

}

PlatformShell::PlatformShell() : PlatformShell(Settings()) {}

PlatformShell::PlatformShell(const Settings& settings) : mSettings(settings) {}

PlatformShell::~PlatformShell()
{
    // Detaching here clears the system's pointers before the objects they name are destroyed along
    // with the members.
    if (mpSystem)
        Detach(*mpSystem);
}

void PlatformShell::Attach(KroSystem& system)
{
    mpSystem = &system;
    system.AddFrameService(this);
    // Our own handlers, so that SIGTERM and SIGINT end the game through its shutdown (profile
    // saved, everything closed in order) on every display path; SDL is told to leave them alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    gSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &gPreviousTerm);
    sigaction(SIGINT, &action, &gPreviousInt);
    mSignalsInstalled = true;
}

bool PlatformShell::SetDisplayMode(const DisplayMode& mode, const BufferParams& buffers)
{
    if (!mpSystem) {
        LogError("could not open the display: the shell is not attached");
        return false;
    }
    if (mDisplay) {
        LogError("could not open the display: it is open already");
        return false;
    }
    // A default BufferParams gives the bits the display actually makes; other requested bits are
    // warned about, not refused.
    const BufferParams drawn;
    if (buffers.depthBits != drawn.depthBits || buffers.stencilBits != drawn.stencilBits)
        LogWarning("the frame buffer has %d depth and %d stencil bits, not %d and %d", drawn.depthBits,
                   drawn.stencilBits, buffers.depthBits, buffers.stencilBits);
    mDisplay = Display::Open(mode, mSettings.title);
    if (mDisplay)
        mGlRenderer = GlRenderer::Create(*mDisplay);
    if (mGlRenderer)
        mSceneRenderer = SceneRenderer::Create(*mGlRenderer, KroSystem::GetFileIO().GetResourceReader());
    // A failure at any of the three steps resets what was made, so the call leaves nothing open
    // and can be tried again.
    if (!mSceneRenderer) {
        mGlRenderer.reset();
        mDisplay.reset();
        return false;
    }
    mpSystem->mpRenderer = mSceneRenderer.get();

    const ResourceReader reader = KroSystem::GetFileIO().GetResourceReader();
    // A missing device does not fail the call; the system's sound pointer is then null.
    mSoundRenderer = mSettings.loopbackSound ? SoundRenderer::OpenLoopback(reader) : SoundRenderer::Open(reader);
    if (!mSoundRenderer)
        LogWarning("no sound device: the game runs without sound");
    mpSystem->mpSoundRenderer = mSoundRenderer.get();

    mInput = std::make_unique<InputSystem>();
    mpSystem->mpInputSystem = mInput.get();
    mpSystem->mpInputDevices = mInput.get();
    mNetwork = std::make_unique<Network>();
    mpSystem->mpNetwork = mNetwork.get();
    mpSystem->AddFrameService(mNetwork.get());
    UpdateQuery::SetProgramCommandLine(mpSystem->GetCommandLine());
    return true;
}

void PlatformShell::Detach(KroSystem& system)
{
    // Detaching from a system other than the attached one does nothing.
    if (mpSystem != &system)
        return;
    Close();
    system.RemoveFrameService(this);
    if (mSignalsInstalled) {
        sigaction(SIGTERM, &gPreviousTerm, nullptr);
        sigaction(SIGINT, &gPreviousInt, nullptr);
        mSignalsInstalled = false;
    }
    mpSystem = nullptr;
}

void PlatformShell::Close()
{
    // Only reached from Detach with the system set; each system pointer is cleared before the
    // object it names is freed.
    KroSystem& system = *mpSystem;
    // The GUI frees its textures through the renderer: it goes first.
    delete system.mpGuiSystem;
    system.mpGuiSystem = nullptr;
    delete system.mpStringTable;
    system.mpStringTable = nullptr;
    if (mNetwork)
        system.RemoveFrameService(mNetwork.get());
    system.mpNetwork = nullptr;
    mNetwork.reset();
    system.mpInputSystem = nullptr;
    system.mpInputDevices = nullptr;
    mInput.reset();
    system.mpSoundRenderer = nullptr;
    mSoundRenderer.reset();
    system.mpRenderer = nullptr;
    mSceneRenderer.reset();
    // The scene renderer is freed before the GL renderer, and both before the display they were
    // made on.
    mGlRenderer.reset();
    mDisplay.reset();
}

void PlatformShell::Update()
{
    if (mInput && mInput->Pump(*mpSystem))
        KroSystem::Shutdown(0, "window closed");
    // Any pending signal becomes a shutdown with code 0; a number other than SIGTERM can only be
    // SIGINT, the one other signal installed.
    if (const int signal = gSignal) {
        gSignal = 0;
        KroSystem::Shutdown(0, signal == SIGTERM ? "SIGTERM" : "SIGINT");
    }
}

bool PlatformShell::HandleEvent(const Event& event)
{
    // Without a GUI system every event is reported unused.
    return mpSystem->mpGuiSystem && mpSystem->mpGuiSystem->HandleEvent(event);
}

void PlatformShell::UpdateAfterEvents(double time)
{
    if (mpSystem->mpGuiSystem)
        mpSystem->mpGuiSystem->Update(time);
}

void PlatformShell::FinishFrame()
{
    if (mGlRenderer)
        mGlRenderer->Present();
}
