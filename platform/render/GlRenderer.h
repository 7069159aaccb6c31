#pragma once

#include "platform/render/Display.h"

#include <memory>
#include <vector>

class GlTexture;
struct __GLsync;

// One corner of a drawn triangle: position (x, y, z before the transformation), texture
// coordinates (u, v; v = 0 is the image's top row) and an RGBA colour that multiplies the texel.
struct GlVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

// How a DrawTriangles call treats depth and blending.
struct GlDrawState {
    bool depthTest = true;   // draw only what is nearer than what is there (GL_LESS), and write depth
    bool alphaBlend = false; // source alpha over what is there
};

// The low drawing layer: an OpenGL 3.3 core renderer drawing into its own frame buffer object
// (colour RGBA8, depth 24 and stencil 8 bits) of the display's size. The scene-graph renderer sits
// on top of it: it walks the scene, sets the render states and effects in GL itself, and uses
// this layer for the frame, clearing, the frame read-back, texture limits and the simple textured
// draw that tests and screen images need. Everything runs on the thread that owns the display,
// which must outlive the renderer and every texture made for it.
class GlRenderer {
public:
    // Null after one logged error when the shader or the frame buffer cannot be made.
    static std::unique_ptr<GlRenderer> Create(Display& display);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    Display& GetDisplay() const { return mDisplay; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Texture image units a fragment shader can read at once (at least 16 on GL 3.3).
    int GetTextureUnitCount() const { return mTextureUnits; }
    // The largest texture width or height the GL accepts.
    int GetMaxTextureSize() const { return mMaxTextureSize; }

    // Starts a frame: binds the frame buffer and the full viewport. Always true here; the
    // scene-graph renderer's camera check goes on top.
    bool BeginScene();
    void EndScene();
    // The colour ClearBuffers fills with (0 to 1 each).
    void SetBackgroundColor(float r, float g, float b, float a = 1.0f);
    // Clears colour, depth (to the far plane) and stencil (to 0).
    void ClearBuffers();
    // Clears depth and stencil only, keeping the colour: a sky drawn first stays behind the scene.
    void ClearDepthStencil();

    // Draws triangles (three vertices each) transformed by a column-major 4 x 4 matrix (null for
    // none: positions are then clip coordinates). Without a texture the vertex colours are drawn.
    void DrawTriangles(const GlVertex* vertices, int vertexCount, const GlTexture* texture,
                       const float* matrix = nullptr, const GlDrawState& state = GlDrawState());

    enum class RowOrder { TopFirst, BottomFirst };
    // Copies the last frame drawn into pixels as RGBA rows (width x height x 4 bytes), from the
    // top unless asked for the GL's own order. The vector is reused: it is resized only when the
    // frame size changed.
    void ReadFrame(std::vector<unsigned char>& pixels, RowOrder order = RowOrder::TopFirst);
    // A read-back that keeps the GL drawing: StartFrameRead keeps the current frame where it
    // was drawn, to be copied once the GL has done its commands, and has the next frame drawn into
    // a second frame buffer (depth and stencil are shared); it replaces a copy not mapped yet.
    // Until something is drawn, ReadFrame and Present still show the frame kept. MapFrameRead
    // waits for that frame alone (not for those drawn since), copies it into a pack buffer and
    // answers its pixels (width x height x 4 bytes, rows from the bottom), which stay valid and
    // unchanged, on any thread, until the next MapFrameRead, ReleaseFrameRead or the renderer's
    // end; null when no copy was started or it could not be read.
    void StartFrameRead();
    const unsigned char* MapFrameRead();
    // Gives back the pixels MapFrameRead answered.
    void ReleaseFrameRead();
    // Copies the last frame drawn to the display's window and swaps (nothing shown when headless).
    void Present();

private:
    explicit GlRenderer(Display& display) : mDisplay(display) {}
    bool Init();

    Display& mDisplay;
    int mWidth = 0, mHeight = 0;
    int mTextureUnits = 0, mMaxTextureSize = 0;
    float mBackground[4] = {0, 0, 0, 1};
    // The frame buffer drawn into.
    unsigned mFramebuffer = 0, mColourBuffer = 0, mDepthStencilBuffer = 0;
    unsigned mProgram = 0, mVertexArray = 0, mVertexBuffer = 0, mWhiteTexture = 0;
    int mMatrixLocation = -1, mSamplerLocation = -1;
    std::vector<unsigned char> mRow;
    // A colour buffer of the frame's size and a frame buffer of it with the shared depth and
    // stencil buffer; bound on return. False when the GL finds the frame buffer incomplete.
    bool MakeColourFramebuffer(unsigned& framebuffer, unsigned& colour);
    // The read-back's second frame buffer and its pack buffer, made at its first use.
    bool MakeReadBuffers();
    // The frame buffer not drawn into; the one whose frame a read-back keeps (0 for none); the
    // one holding the last frame drawn, which ReadFrame and Present show; the fence after the
    // frame kept.
    unsigned mOtherFramebuffer = 0, mOtherColourBuffer = 0;
    unsigned mReadFramebuffer = 0, mShownFramebuffer = 0;
    __GLsync* mReadFence = nullptr; // a GLsync
    unsigned mPackBuffer = 0;
    bool mPackBufferMapped = false;
};
