#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/ImageDefinition.h"

// The composed texture of a race avatar's dress or of one of its small parts: the material's
// diffuse colour as the base, the detail colour laid on it through the blend map's first byte,
// then the detail image (replacing with 3 bytes per pixel, blending by its alpha with 4), then the
// shirt image the same way; alpha is the material's diffuse alpha. All levels down to 1 x 1 are
// composed from the sources' levels. Not streamed.
class DressTextureDefinition : public Du3::DynamicImageDefinition {
    DU3_DECLARE_RTTI
public:
    DressTextureDefinition();
    ~DressTextureDefinition() override;

    // The material whose diffuse colour is the base (held).
    void SetMaterial(Du3::MaterialState* material) { mspMaterial = material; }
    Du3::MaterialState* GetMaterial() const { return mspMaterial; }
    void SetDetailColor(const ColorRGBA& colour) { mDetailColor = colour; }
    const ColorRGBA& GetDetailColor() const { return mDetailColor; }
    // The blend map (only its first byte per pixel is read; may be empty).
    void SetBlendImage(ImagePtr image) { mBlendImage = std::move(image); }
    // The detail image (3 or 4 bytes per pixel; required).
    void SetDetailImage(ImagePtr image) { mDetailImage = std::move(image); }
    // The shirt image (3 or 4 bytes per pixel; may be empty).
    void SetShirtImage(ImagePtr image) { mShirtImage = std::move(image); }
    const ImagePtr& GetBlendImage() const { return mBlendImage; }
    const ImagePtr& GetDetailImage() const { return mDetailImage; }
    const ImagePtr& GetShirtImage() const { return mShirtImage; }

    // A new RGBA image of the detail image's size with every level. Null without a detail image
    // with pixel data of 3 or 4 bytes per pixel. A blend or shirt image whose size differs from
    // the detail image's is left out (logged once); a source with fewer levels than the result
    // gets them built on a copy.
    ImagePtr CreateImage() override;

private:
    void ReportOnce(const char* format, const Image& image);

    Du3::Pointer<Du3::MaterialState> mspMaterial;
    ColorRGBA mDetailColor;
    ImagePtr mBlendImage;
    ImagePtr mDetailImage;
    ImagePtr mShirtImage;
    bool mReported = false;
};
