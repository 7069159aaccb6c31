#pragma once

#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/SceneStream.h"
#include "platform/image/Image.h"

namespace Du3 {

// What a texture's image is made from, as data: the renderer's texture manager turns a
// definition into an image (platform/image) when it binds the texture.
class ImageDefinition : public Object {
    DU3_DECLARE_RTTI
protected:
    ImageDefinition() = default;
};

// An image read from files: the colour file and, when not empty, an alpha file whose first byte
// per pixel becomes the alpha channel. Names are installed-file names ('\' or '/' separated).
class FileImageDefinition : public ImageDefinition {
    DU3_DECLARE_STREAM
public:
    FileImageDefinition() = default;
    explicit FileImageDefinition(const String& imageFile, const String& alphaFile = String());

    const String& GetImageFileName() const { return mImageFile; }
    const String& GetAlphaFileName() const { return mAlphaFile; }
    void SetImageFileName(const String& name) { mImageFile = name; }
    void SetAlphaFileName(const String& name) { mAlphaFile = name; }

    // Stream part after the Object part: the two file names.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

private:
    String mImageFile;
    String mAlphaFile;
};

// A picture shown at a given size (Width x Height pixels, a screen's size for a full-screen
// picture) and cut into slices: the image of one definition is its slice, the rectangle
// (SliceLeft, SliceTop, SliceWidth, SliceHeight) of the picture resampled to the shown size. A
// screen image gives each slice a texture of its own, so that no texture exceeds the renderer's
// limit and the picture maps texel for pixel onto the screen when shown at its size.
class SlicedFileImageDefinition : public FileImageDefinition {
    DU3_DECLARE_STREAM
public:
    SlicedFileImageDefinition() = default;
    // The whole picture of the file shown at width x height (each clamped to 1..Image::kMaxSize).
    SlicedFileImageDefinition(const String& imageFile, int width, int height, const String& alphaFile = String());

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetSliceLeft() const { return mSliceLeft; }
    int GetSliceTop() const { return mSliceTop; }
    int GetSliceWidth() const { return mSliceWidth; }
    int GetSliceHeight() const { return mSliceHeight; }

    // A definition of the same picture and shown size whose slice is the given rectangle,
    // clipped to the picture (at least one pixel).
    Pointer<SlicedFileImageDefinition> MakeSlice(int left, int top, int width, int height) const;
    // The slice's image cut from the decoded picture: level 0 of the picture resampled
    // (bilinearly, texel centres on pixel centres; an exact copy when the picture has the shown
    // size) to the shown size, in the picture's pixel format, one level. Null for an invalid
    // picture or a slice of more than Image::kMaxDecodedPixels pixels.
    ImagePtr CutSlice(const Image& picture) const;

    // Stream part after the file names: width, height, slice left, top, width, height (4 each).
    // A load refuses a size outside 1..Image::kMaxSize and a slice that is empty, reaches outside
    // the picture or holds more than Image::kMaxDecodedPixels pixels.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

private:
    int32_t mWidth = 1, mHeight = 1;
    int32_t mSliceLeft = 0, mSliceTop = 0, mSliceWidth = 1, mSliceHeight = 1;
};

// An image computed by code (CreateImage), not streamed: a stream holds no dynamic definitions.
class DynamicImageDefinition : public ImageDefinition {
    DU3_DECLARE_RTTI
public:
    // The image, made anew on each call; null when it cannot be made.
    virtual ImagePtr CreateImage() = 0;

protected:
    DynamicImageDefinition() = default;
};

} // namespace Du3
