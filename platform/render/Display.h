#pragma once

#include <memory>

struct SDL_Window;

// What the system options ask of the display ("resolution", "colordepth", "fullscreen", "refresh").
struct DisplayMode {
    int width = 1024;
    int height = 768;
    bool fullScreen = false;
    int colorDepth = 32; // 16 or 32 bits per pixel
    int refreshRate = 0; // Hz; 0 for the desktop's rate
};

// The frame buffer the application asks for with its display mode. The renderer always draws
// into a frame buffer object with these depth and stencil sizes, so they are what every display
// gives.
struct BufferParams {
    int depthBits = 24;
    int stencilBits = 8;
};

// The surface the game draws on: an SDL2 window with an OpenGL 3.3 core context that has depth
// and stencil buffers. Without a display (CI, the TV mode on a server) the same code runs on
// SDL's offscreen driver (SDL_VIDEODRIVER=offscreen) or, where SDL cannot make a GL context at
// all, on an EGL surfaceless context; drawing then goes only to the renderer's frame buffer
// object, which is what read-back and golden images use on every path.
class Display {
public:
    // Opens the display and makes its context current on the calling thread; null after one
    // logged error when no GL 3.3 context can be made. Only one display may be open at a time.
    static std::unique_ptr<Display> Open(const DisplayMode& mode, const char* title);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int GetWidth() const { return mMode.width; }
    int GetHeight() const { return mMode.height; }
    const DisplayMode& GetMode() const { return mMode; }
    // True when nothing is shown (offscreen driver or EGL surfaceless).
    bool IsHeadless() const { return mHeadless; }
    // The SDL window for input; null on the EGL surfaceless path.
    SDL_Window* GetWindow() const { return mWindow; }
    // Shows the default framebuffer (a no-op without a window surface).
    void Swap();

private:
    Display() = default;
    bool OpenSdl(const char* title);
    bool OpenEglSurfaceless();

    DisplayMode mMode;
    bool mHeadless = false;
    bool mSdlVideo = false;
    SDL_Window* mWindow = nullptr;
    void* mSdlContext = nullptr;
    void* mEglDisplay = nullptr;
    void* mEglContext = nullptr;
};
