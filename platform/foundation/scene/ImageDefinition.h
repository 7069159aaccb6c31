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
