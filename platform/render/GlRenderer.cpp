/*
 * Implements the GL layer: Create makes the renderer and Init builds one shared depth-stencil
 * buffer, a colour frame buffer, the drawing program, a vertex array and a white texture, all on
 * the display's current context. Clears and draws bind mFramebuffer and record it in
 * mShownFramebuffer, which ReadFrame and Present read from. StartFrameRead keeps the frame behind
 * a fence and swaps in a second frame buffer, MapFrameRead waits on that fence and maps the copy,
 * and ReleaseFrameRead unmaps it. Each read or blit binds mFramebuffer again afterwards, so
 * drawing always continues into the current frame buffer.
 */
#include "platform/render/GlRenderer.h"

#include "platform/render/GlShader.h"

#include "platform/render/GlTexture.h"
#include "runtime/Log.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Attribute locations 0, 1 and 2 are the indices Init gives glVertexAttribPointer for position, uv
// and colour.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
uniform mat4 transform;
out vec2 fragmentUv;
out vec4 fragmentColour;
void main()
{
    gl_Position = transform * vec4(position, 1.0);
    fragmentUv = uv;
    fragmentColour = colour;
}
)";

// With the 1x1 white texture bound the texel is (1, 1, 1, 1), so the result is the vertex colour
// unchanged.
const char* const kFragmentShader = R"(#version 330 core
in vec2 fragmentUv;
in vec4 fragmentColour;
uniform sampler2D image;
out vec4 result;
void main()
{
    result = fragmentColour * texture(image, fragmentUv);
}
)";

// Column-major identity used when DrawTriangles gets no matrix, so positions pass through as clip
// coordinates.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The software GL allocates a frame's binned triangles (tens of megabytes for a large scene) and
// frees them when the frame is done. With glibc's starting limits the freed top of the heap goes
// back to the system at once, and the next frame takes every page of it again as a page fault
// (about 1,500 a lit frame of the render benchmark). The limits are pinned where glibc's own adjustment
// stops after freeing a large block (blocks up to 32 MiB from the heap, up to 64 MiB of freed top
// kept), so a frame reuses the pages of the last one.
void KeepFrameMemory()
{
#ifdef __GLIBC__
    // A function-local static runs its lambda once per process, so creating a renderer again does
    // not repeat the calls; 32 << 20 is 33,554,432 bytes (32 MiB) and 64 << 20 is 64 MiB.
    static const bool pinned = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)pinned;
#endif
}

} // namespace

// The constructor is private, so every renderer goes through Init; on failure the renderer is
// destroyed, and GL ignores the names still 0 that the destructor deletes.
std::unique_ptr<GlRenderer> GlRenderer::Create(Display& display)
{
    std::unique_ptr<GlRenderer> renderer(new GlRenderer(display));
    if (!renderer->Init()) {
        return nullptr;
    }
    return renderer;
}

bool GlRenderer::Init()
{
    KeepFrameMemory();
    mWidth = mDisplay.GetWidth();
    mHeight = mDisplay.GetHeight();
    // Queried once; the getters answer these values, and GlTexture::Create refuses images wider or
    // taller than mMaxTextureSize.
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &mTextureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mMaxTextureSize);

    // Must exist before MakeColourFramebuffer, which attaches it; the read-back's second frame
    // buffer attaches the same buffer.
    glGenRenderbuffers(1, &mDepthStencilBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepthStencilBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, mWidth, mHeight);
    if (!MakeColourFramebuffer(mFramebuffer, mColourBuffer)) {
        LogError("could not create the frame buffer of %ix%i", mWidth, mHeight);
        return false;
    }
    mShownFramebuffer = mFramebuffer;

    mProgram = BuildGlProgram(kVertexShader, kFragmentShader, "drawing");
    if (!mProgram) {
        return false;
    }
    // Looked up once so DrawTriangles sets uniforms without string lookups.
    mMatrixLocation = glGetUniformLocation(mProgram, "transform");
    mSamplerLocation = glGetUniformLocation(mProgram, "image");

    // The vertex array records the attribute layout with mVertexBuffer bound, so a draw only binds
    // it again and refills the buffer; with 4-byte floats a vertex is 36 bytes, with u at offset
    // 12 and r at 20.
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    glGenBuffers(1, &mVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    const GLsizei stride = sizeof(GlVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlVertex, r)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);

    // Untextured draws sample a white texel, so one shader serves both.
    mWhiteTexture = MakeWhiteGlTexture();

    // GL keeps error flags until they are read, so this one check covers every call of the set-up
    // above.
    glViewport(0, 0, mWidth, mHeight);
    if (glGetError() != GL_NO_ERROR) {
        LogError("could not set up the renderer");
        return false;
    }
    LogInfo("renderer: %s, %s, %i texture units", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
            reinterpret_cast<const char*>(glGetString(GL_VERSION)), mTextureUnits);
    return true;
}

GlRenderer::~GlRenderer()
{
    // Fence and pack buffer exist only after a read-back started; mOtherFramebuffer is nonzero
    // only after MakeReadBuffers succeeded, and deleting both frame buffer names covers them
    // whichever way StartFrameRead last swapped them.
    if (mReadFence) {
        glDeleteSync(mReadFence);
    }
    if (mPackBuffer) {
        glDeleteBuffers(1, &mPackBuffer);
    }
    if (mOtherFramebuffer) {
        glDeleteFramebuffers(1, &mOtherFramebuffer);
        glDeleteRenderbuffers(1, &mOtherColourBuffer);
    }
    glDeleteTextures(1, &mWhiteTexture);
    glDeleteBuffers(1, &mVertexBuffer);
    glDeleteVertexArrays(1, &mVertexArray);
    if (mProgram) {
        glDeleteProgram(mProgram);
    }
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mDepthStencilBuffer);
    glDeleteRenderbuffers(1, &mColourBuffer);
}

bool GlRenderer::BeginScene()
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // Marking the drawing frame buffer shown ends the time a kept read-back frame is what
    // ReadFrame and Present show.
    mShownFramebuffer = mFramebuffer;
    glViewport(0, 0, mWidth, mHeight);
    return true;
}

void GlRenderer::EndScene()
{
    // Sends the queued commands without waiting for them to finish.
    glFlush();
}

void GlRenderer::SetBackgroundColor(float r, float g, float b, float a)
{
    mBackground[0] = r;
    mBackground[1] = g;
    mBackground[2] = b;
    mBackground[3] = a;
}

void GlRenderer::ClearBuffers()
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mShownFramebuffer = mFramebuffer;
    // glClear obeys the write masks, so masks a previous draw turned off are turned on again or
    // parts of the buffers would keep old values.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(mBackground[0], mBackground[1], mBackground[2], mBackground[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlRenderer::ClearDepthStencil()
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mShownFramebuffer = mFramebuffer;
    // The colour mask is left as it is because colour is not cleared here.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlRenderer::DrawTriangles(const GlVertex* vertices, int vertexCount, const GlTexture* texture,
                               const float* matrix, const GlDrawState& state)
{
    // Fewer than three vertices make no triangle.
    if (!vertices || vertexCount < 3) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    mShownFramebuffer = mFramebuffer;
    glUseProgram(mProgram);
    // The sampler reads texture unit 0, which is the unit bound just below.
    glUniformMatrix4fv(mMatrixLocation, 1, GL_FALSE, matrix ? matrix : kIdentity);
    glUniform1i(mSamplerLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->GetId() : mWhiteTexture);
    if (state.depthTest) {
        glEnable(GL_DEPTH_TEST);
        // GL_LESS rejects equal depth, so a second draw at the same depth stays hidden behind the
        // first.
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (state.alphaBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    // Each call replaces the whole buffer: vertexCount * 36 bytes with 4-byte floats.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GlVertex)) * vertexCount, vertices, GL_STREAM_DRAW);
    // Vertices past the last whole triangle are dropped: 8 vertices draw 6, two triangles.
    glDrawArrays(GL_TRIANGLES, 0, vertexCount - vertexCount % 3);
    // Unbinding keeps GL calls made elsewhere from changing this vertex array's bindings or
    // running with this program.
    glBindVertexArray(0);
    glUseProgram(0);
}

void GlRenderer::ReadFrame(std::vector<unsigned char>& pixels, RowOrder order)
{
    // Four bytes a pixel: 1024 x 768 gives 4,096-byte rows and 3,145,728 bytes in all.
    const size_t stride = size_t(mWidth) * 4;
    if (pixels.size() != stride * size_t(mHeight)) {
        pixels.resize(stride * size_t(mHeight));
    }
    // Reads the shown frame, which after StartFrameRead is the kept one until something is drawn,
    // then binds the drawing frame buffer again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mShownFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    if (order == RowOrder::BottomFirst) {
        return;
    }
    // GL rows run from the bottom; images run from the top.
    mRow.resize(stride);
    // Swaps row y with row height - 1 - y through the mRow scratch row; 768 rows take 384 swaps,
    // and with an odd height the middle row stays put.
    for (int y = 0; y < mHeight / 2; ++y) {
        unsigned char* top = pixels.data() + size_t(y) * stride;
        unsigned char* bottom = pixels.data() + size_t(mHeight - 1 - y) * stride;
        std::memcpy(mRow.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, mRow.data(), stride);
    }
}

bool GlRenderer::MakeColourFramebuffer(unsigned& framebuffer, unsigned& colour)
{
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // Same size as the depth-stencil buffer; a frame buffer is complete only when its attachments
    // agree in size.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, mWidth, mHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthStencilBuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool GlRenderer::MakeReadBuffers()
{
    // A nonzero pack buffer means an earlier call succeeded, since failure resets it to 0; a
    // failed attempt is tried again at the next StartFrameRead.
    if (mPackBuffer) {
        return true;
    }
    const bool complete = MakeColourFramebuffer(mOtherFramebuffer, mOtherColourBuffer);
    // MakeColourFramebuffer leaves the new frame buffer bound, and drawing must stay on the
    // current one.
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glGenBuffers(1, &mPackBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
    // Storage only (no data): room for one frame of width x height x 4 bytes, which MapFrameRead
    // fills.
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size_t(mWidth) * size_t(mHeight) * 4), nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Allocation failures of the GL calls above show up in glGetError.
    if (!complete || glGetError() != GL_NO_ERROR) {
        LogError("could not create the read-back buffers of %ix%i", mWidth, mHeight);
        glDeleteBuffers(1, &mPackBuffer);
        glDeleteFramebuffers(1, &mOtherFramebuffer);
        glDeleteRenderbuffers(1, &mOtherColourBuffer);
        mPackBuffer = mOtherFramebuffer = mOtherColourBuffer = 0;
        return false;
    }
    return true;
}

void GlRenderer::StartFrameRead()
{
    // A copy not yet mapped is given up: its fence goes and mReadFramebuffer is cleared, so a
    // failure below leaves nothing to map.
    if (mReadFence) {
        glDeleteSync(mReadFence);
        mReadFence = nullptr;
    }
    mReadFramebuffer = 0;
    if (!MakeReadBuffers()) {
        return;
    }
    // The frame stays where it was drawn, and the next is drawn into the other frame buffer: so
    // the GL need not finish this frame before the caller draws on, and the copy waits only for
    // the commands before the fence.
    mReadFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the frame's commands and the fence now, so the GL works through them while the caller
    // draws on.
    glFlush();
    // With A drawn into and B the other: A becomes the read and shown frame, B takes the drawing,
    // and the next StartFrameRead swaps them back; the colour buffers swap too so each stays
    // paired with its frame buffer.
    mReadFramebuffer = mFramebuffer;
    mShownFramebuffer = mFramebuffer;
    std::swap(mFramebuffer, mOtherFramebuffer);
    std::swap(mColourBuffer, mOtherColourBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
}

const unsigned char* GlRenderer::MapFrameRead()
{
    // The pack buffer is reused, so a mapping still held must be unmapped before this read fills
    // it.
    ReleaseFrameRead();
    if (!mReadFramebuffer) {
        return nullptr;
    }
    // Cleared at once, so a second MapFrameRead without a new StartFrameRead answers null.
    const unsigned read = std::exchange(mReadFramebuffer, 0u);
    GLenum waited = GL_TIMEOUT_EXPIRED;
    // Waits in one-second steps (1,000,000,000 ns) until the fence signals or the wait fails; the
    // flush bit makes sure the fence was sent.
    while (waited == GL_TIMEOUT_EXPIRED) {
        waited = glClientWaitSync(mReadFence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    }
    glDeleteSync(mReadFence);
    mReadFence = nullptr;
    if (waited == GL_WAIT_FAILED) {
        return nullptr;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound the last argument is an offset into it, so the copy lands in the
    // buffer, rows from the bottom.
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(size_t(mWidth) * size_t(mHeight) * 4), GL_MAP_READ_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // Recorded so ReleaseFrameRead unmaps only a buffer that really is mapped.
    mPackBufferMapped = mapped != nullptr;
    return static_cast<const unsigned char*>(mapped);
}

void GlRenderer::ReleaseFrameRead()
{
    if (!mPackBufferMapped) {
        return;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, mPackBuffer);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mPackBufferMapped = false;
}

void GlRenderer::Present()
{
    // Headless displays have no window and show nothing.
    if (mDisplay.GetWindow()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mShownFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Same size on both sides, so nearest filtering copies pixels one to one into the default
        // frame buffer 0.
        glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        mDisplay.Swap();
    }
}
