/*
 * Opens an OpenGL 3.3 core context for drawing. It tries SDL first, with a window sized, coloured
 * and made fullscreen as the mode asks, and falls back to a surfaceless EGL context, which draws
 * without a window. While SDL starts, Open hides SDL's Wayland driver when no compositor can be
 * reached, then resets that hint. The destructor releases whatever either path opened, and Swap
 * presents only when there is a window.
 */
#include "platform/render/Display.h"

#include "runtime/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// True for the SDL drivers that show no window; a null name counts as not headless.
bool HeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Set and not empty: an empty variable counts as absent.
bool HasText(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Without XDG_RUNTIME_DIR (and no socket handed over) SDL's Wayland driver cannot reach a
// compositor, and libwayland reports it on standard error as an "error" while SDL goes on to its
// next driver: when no driver was asked for, SDL tries the others only.
// True when it set the drivers (for SDL_InitSubSystem; SDL_ResetHint undoes it).
bool LeaveOutUnreachableWayland()
{
    // A driver the user named, or a runtime directory or socket to reach a compositor, leaves
    // SDL's choice alone.
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || HasText("XDG_RUNTIME_DIR") || HasText("WAYLAND_SOCKET"))
        return false;
    std::string drivers;
    // For example, drivers x11, wayland, offscreen and dummy give the hint "x11,offscreen,dummy".
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!driver || std::strcmp(driver, "wayland") == 0)
            continue;
        drivers += (drivers.empty() ? "" : ",") + std::string(driver);
    }
    return SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str()) == SDL_TRUE;
}

} // namespace

std::unique_ptr<Display> Display::Open(const DisplayMode& mode, const char* title)
{
    // The same bounds as the accumulation buffer's Init, which sizes itself to this display's
    // frames.
    if (mode.width < 1 || mode.height < 1 || mode.width > 16384 || mode.height > 16384) {
        LogError("could not open display: bad size %ix%i", mode.width, mode.height);
        return nullptr;
    }
    std::unique_ptr<Display> display(new Display());
    display->mMode = mode;
    // Read before LeaveOutUnreachableWayland sets the hint, so that only a driver the user named
    // silences the headless message.
    const bool driverAsked = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    const bool driversSet = LeaveOutUnreachableWayland();
    const bool sdl = display->OpenSdl(title ? title : "");
    // Reset whether SDL opened or not: SDL_InitSubSystem has already read the hint by now.
    if (driversSet)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (sdl) {
        if (display->IsHeadless() && !driverAsked)
            LogInfo("no display to open a window on: drawing headless");
        return display;
    }
    // Reached only when SDL failed, after OpenSdl has undone all it opened.
    if (display->OpenEglSurfaceless()) {
        LogInfo("no display to open a window on: drawing headless");
        return display;
    }
    LogError("could not open display: no OpenGL 3.3 core context");
    return nullptr;
}

bool Display::OpenSdl(const char* title)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogWarning("SDL video not available: %s", SDL_GetError());
        return false;
    }
    mSdlVideo = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // 16-bit colour asks for 5, 6 and 5 bits of red, green and blue; any other depth asks for 8
    // each.
    const int channelBits = mMode.colorDepth == 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, mMode.colorDepth == 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (mMode.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    mWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mMode.width, mMode.height, flags);
    // The refresh rate is applied only when fullscreen and positive, using the closest mode of
    // display 0.
    if (mWindow && mMode.fullScreen && mMode.refreshRate > 0) {
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, mMode.width, mMode.height, mMode.refreshRate, nullptr};
        SDL_DisplayMode closest;
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) {
            SDL_SetWindowDisplayMode(mWindow, &closest);
        }
    }
    if (mWindow) {
        mSdlContext = SDL_GL_CreateContext(mWindow);
    }
    // Undoes the window and the video subsystem, so that the destructor finds nothing of a failed
    // SDL attempt.
    if (!mSdlContext) {
        LogWarning("SDL could not open an OpenGL 3.3 window: %s", SDL_GetError());
        if (mWindow) {
            SDL_DestroyWindow(mWindow);
            mWindow = nullptr;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        mSdlVideo = false;
        return false;
    }
    // Vertical sync is a wish: drivers without it (the offscreen one) simply draw unsynchronised.
    if (SDL_GL_SetSwapInterval(1) != 0) {
        LogInfo("swap interval not available: %s", SDL_GetError());
    }
    // A headless SDL driver still gives a context, but Open reports it as headless drawing.
    mHeadless = HeadlessDriver(SDL_GetCurrentVideoDriver());
    return true;
}

bool Display::OpenEglSurfaceless()
{
    // The extension may be absent; the display is then EGL_NO_DISPLAY and this path fails.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (eglBindAPI(EGL_OPENGL_API)) {
        // EGL_NO_CONFIG_KHR makes a context without a config, as no surface is ever drawn to.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    }
    // On failure the members stay empty, so the destructor does not terminate this display a
    // second time.
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (context != EGL_NO_CONTEXT) {
            eglDestroyContext(display, context);
        }
        eglTerminate(display);
        return false;
    }
    mEglDisplay = display;
    mEglContext = context;
    mHeadless = true;
    return true;
}

Display::~Display()
{
    if (mSdlContext) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mSdlContext));
    }
    if (mWindow) {
        SDL_DestroyWindow(mWindow);
    }
    if (mSdlVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The context is unbound before it is destroyed and before the display is terminated.
    if (mEglContext) {
        eglMakeCurrent(mEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(mEglDisplay, mEglContext);
        eglTerminate(mEglDisplay);
    }
}

void Display::Swap()
{
    // A headless display has nothing to present.
    if (mWindow) {
        SDL_GL_SwapWindow(mWindow);
    }
}
