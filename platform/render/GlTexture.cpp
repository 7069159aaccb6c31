/*
 * Uploads an Image as a GL 2D texture: Create checks the image against the renderer's size limit,
 * maps its pixel format to a GL format, uploads every level it has, decides on mipmaps and sets
 * filter, wrap and swizzle. MakeWhiteGlTexture makes the one-texel texture the renderer samples
 * for untextured draws.
 */
#include "platform/render/GlTexture.h"

#include "platform/render/GlRenderer.h"
#include "runtime/Log.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

std::unique_ptr<GlTexture> GlTexture::Create(const GlRenderer& renderer, const Image& image, Filter filter,
                                             bool mipmaps, bool repeat)
{
    if (!image.IsValid()) {
        LogError("could not create texture %s: invalid image", image.GetName().c_str());
        return nullptr;
    }
    const int limit = renderer.GetMaxTextureSize();
    if (image.GetWidth() > limit || image.GetHeight() > limit) {
        LogError("image %s of %ix%i is larger than the renderer can hold (%i)", image.GetName().c_str(),
                 image.GetWidth(), image.GetHeight(), limit);
        return nullptr;
    }
    GLenum internalFormat = GL_RGBA8, format = GL_RGBA;
    // RGB888 and L8 keep their own layouts; every other format is uploaded as RGBA.
    if (image.GetFormat() == Image::RGB888) {
        internalFormat = GL_RGB8;
        format = GL_RGB;
    } else if (image.GetFormat() == Image::L8) {
        internalFormat = GL_R8;
        format = GL_RED;
    }
    // Empties every pending error flag so the single check at the end sees only this upload's
    // errors.
    while (glGetError() != GL_NO_ERROR) {
        // errors of earlier calls must not be taken for this upload's
    }
    std::unique_ptr<GlTexture> texture(new GlTexture());
    texture->mWidth = image.GetWidth();
    texture->mHeight = image.GetHeight();
    glGenTextures(1, &texture->mId);
    glBindTexture(GL_TEXTURE_2D, texture->mId);
    // Rows are read tightly packed: an RGB image 5 pixels wide has 15-byte rows, which the default
    // 4-byte alignment would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0; level < image.GetLevelCount(); ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GLint(internalFormat), image.GetWidth(level), image.GetHeight(level), 0,
                     format, GL_UNSIGNED_BYTE, image.GetData(level));
    }
    const bool allLevels = image.GetLevelCount() == Image::GetFullLevelCount(image.GetWidth(), image.GetHeight());
    // Mipmaps are used when the image brings the whole chain, or only one level so GL can make the
    // rest; with a partial chain only level 0 is sampled.
    const bool useMipmaps = mipmaps && (allLevels || image.GetLevelCount() == 1);
    if (useMipmaps && !allLevels) {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    // 1000 is above any chain length, so every level is used; 0 restricts sampling to level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, useMipmaps ? 1000 : 0);
    const GLint magFilter = filter == Filter::Nearest ? GL_NEAREST : GL_LINEAR;
    const GLint minFilter = !useMipmaps ? magFilter
                            : filter == Filter::Nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (image.GetFormat() == Image::L8) {
        // An L8 image samples as grey: its one channel goes to red, green and blue, and alpha is
        // 1.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        // Returning null destroys the texture object, whose destructor deletes the GL name.
        LogError("could not create texture %s", image.GetName().c_str());
        return nullptr;
    }
    return texture;
}

GlTexture::~GlTexture()
{
    if (mId) {
        glDeleteTextures(1, &mId);
    }
}

// The default minifying filter needs mipmaps, so NEAREST makes this one-level texture complete;
// the caller owns the returned name.
unsigned MakeWhiteGlTexture()
{
    const unsigned char white[4] = {255, 255, 255, 255};
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}
