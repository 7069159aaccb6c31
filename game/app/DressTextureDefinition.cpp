/*
 * Composes a dress texture, level by level, into a new RGBA image from a material colour, a detail
 * colour and up to three images. CreateImage first checks the detail image, then drops a blend or
 * shirt image whose size or pixel layout does not fit. It gives every remaining source a full
 * level chain through WithEveryLevel, then walks each level of the result, reading the matching
 * source levels through LevelData. ReportOnce and the detail check share the mReported flag, so a
 * definition logs at most one such error over all its calls.
 */
#include "game/app/DressTextureDefinition.h"

#include "game/app/ClassRegistration.h"
#include "runtime/Log.h"

#include <vector>

using namespace Du3;

// Registers the type name and the DynamicImageDefinition base for the run-time type checks.
DU3_IMPLEMENT_RTTI(DressTextureDefinition, "DressTextureDefinition", DynamicImageDefinition)

namespace {

// A channel of a colour as a byte: truncated, 0 for anything not above 0 (NaN too), at most 255.
int ChannelByte(float value)
{
    // For example, 0.5 gives 127.5, truncated to 127; 1.2 gives 306, clamped to 255; -0.1 and NaN
    // fail the test below and give 0.
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

bool HasPixels(const Image& image)
{
    // Both a level-0 buffer and a positive pixel size are needed before any pixel is read.
    return image.IsValid() && image.GetData(0) && image.GetBytesPerPixel() > 0;
}

bool SameSize(const Image& a, const Image& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// The image with every level down to 1 x 1: itself when it has them, else a copy with its levels
// built from level 0 (a JPEG decodes to one level).
ImagePtr WithEveryLevel(const ImagePtr& image)
{
    // A null image, or one that already has its full chain, is returned unchanged. Otherwise the
    // copy takes level 0 only and builds the rest, and the source is not modified.
    if (!image || image->GetLevelCount() >= Image::GetFullLevelCount(image->GetWidth(), image->GetHeight()))
        return image;
    auto copy = std::make_shared<Image>(image->GetFormat(), image->GetWidth(), image->GetHeight(), 0x7FFFFFFF,
                                        image->GetName());
    const unsigned char* data = image->GetData(0);
    copy->SetData(0, std::vector<unsigned char>(data, data + image->GetDataSize(0)));
    copy->BuildMipLevels();
    return copy;
}

// The bytes of a source's level when it has exactly width x height pixels there, else null.
const unsigned char* LevelData(const Image* image, int level, int width, int height)
{
    // Checking both the size and the byte count of each level keeps the pixel walk inside the
    // buffer. For example, a 64 x 32 level at 4 bytes needs exactly 8192 bytes; any other count
    // yields null.
    if (!image || image->GetWidth(level) != width || image->GetHeight(level) != height)
        return nullptr;
    const size_t needed = size_t(width) * size_t(height) * size_t(image->GetBytesPerPixel());
    return image->GetDataSize(level) == needed ? image->GetData(level) : nullptr;
}

} // namespace

DressTextureDefinition::DressTextureDefinition() = default;

DressTextureDefinition::~DressTextureDefinition() = default;

void DressTextureDefinition::ReportOnce(const char* format, const Image& image)
{
    // The first report wins; later mismatches on this definition are not logged.
    if (mReported)
        return;
    mReported = true;
    LogError(AvatarLog(), format, image.GetName().c_str(), image.GetWidth(), image.GetHeight(),
             mDetailImage ? mDetailImage->GetName().c_str() : "", mDetailImage ? mDetailImage->GetWidth() : 0,
             mDetailImage ? mDetailImage->GetHeight() : 0);
}

ImagePtr DressTextureDefinition::CreateImage()
{
    // Without a usable detail image there is nothing to lay the other layers on. The flag is set
    // even when no image was given, so only one error is ever written.
    if (!mDetailImage || !HasPixels(*mDetailImage) ||
        (mDetailImage->GetBytesPerPixel() != 3 && mDetailImage->GetBytesPerPixel() != 4)) {
        if (!mReported && mDetailImage)
            LogError(AvatarLog(), "dress texture: detail image %s has no pixels of 3 or 4 bytes",
                     mDetailImage->GetName().c_str());
        mReported = true;
        return nullptr;
    }
    // Local copies let a bad blend or shirt image be dropped for this call without clearing the
    // stored members.
    ImagePtr blend = mBlendImage, shirt = mShirtImage;
    if (blend && (!HasPixels(*blend) || !SameSize(*blend, *mDetailImage))) {
        ReportOnce("dress texture: blend image %s (%ix%i) does not match detail image %s (%ix%i), left out", *blend);
        blend = nullptr;
    }
    if (shirt && (!HasPixels(*shirt) || !SameSize(*shirt, *mDetailImage) ||
                  (shirt->GetBytesPerPixel() != 3 && shirt->GetBytesPerPixel() != 4))) {
        ReportOnce("dress texture: shirt image %s (%ix%i) does not match detail image %s (%ix%i), left out", *shirt);
        shirt = nullptr;
    }
    // Levels are added only after the size checks, so a dropped image is never copied.
    const ImagePtr detail = WithEveryLevel(mDetailImage);
    blend = WithEveryLevel(blend);
    shirt = WithEveryLevel(shirt);
    const int detailBpp = detail->GetBytesPerPixel();
    const int blendBpp = blend ? blend->GetBytesPerPixel() : 0;
    const int shirtBpp = shirt ? shirt->GetBytesPerPixel() : 0;

    auto result = std::make_shared<Image>(Image::RGBA8888, detail->GetWidth(), detail->GetHeight(), 0x7FFFFFFF,
                                          String(), true);
    // Without a material, the diffuse colour of a default MaterialState is the base.
    const ColorRGBA diffuse = mspMaterial ? mspMaterial->Diffuse : MaterialState().Diffuse;
    const int base[3] = {ChannelByte(diffuse.r), ChannelByte(diffuse.g), ChannelByte(diffuse.b)};
    const int alpha = ChannelByte(diffuse.a);
    const int detailColour[3] = {ChannelByte(mDetailColor.r), ChannelByte(mDetailColor.g), ChannelByte(mDetailColor.b)};

    // A detail level that fails LevelData ends the whole call with null, and levels already
    // composed are discarded. A failing blend or shirt level is only left out at that level.
    for (int level = 0; level < result->GetLevelCount(); ++level) {
        const int width = result->GetWidth(level), height = result->GetHeight(level);
        const unsigned char* d = LevelData(detail.get(), level, width, height);
        const unsigned char* m = LevelData(blend.get(), level, width, height);
        const unsigned char* s = LevelData(shirt.get(), level, width, height);
        if (!d)
            return nullptr;
        const size_t pixels = size_t(width) * size_t(height);
        std::vector<unsigned char> bytes(pixels * 4);
        unsigned char* out = bytes.data();
        for (size_t p = 0; p < pixels; ++p, out += 4) {
            for (int k = 0; k < 3; ++k) {
                int v = base[k];
                if (m)
                    v = (detailColour[k] * m[0] + v * (255 - m[0])) >> 8;
                if (detailBpp == 3) {
                    v = d[k];
                } else {
                    const int t = d[3];
                    // For example, a detail byte of 200 at alpha 128 over 100 gives (200*128 +
                    // 127*100) >> 8 = 149.
                    v = (d[k] * t + (255 - t) * v) >> 8;
                }
                if (s) {
                    if (shirtBpp == 3) {
                        v = s[k];
                    } else {
                        const int t = s[3];
                        v = ((255 - t) * v + s[k] * t) >> 8;
                    }
                }
                out[k] = static_cast<unsigned char>(v);
            }
            // Every pixel takes the same alpha, whatever the sources hold.
            out[3] = static_cast<unsigned char>(alpha);
            // Each source moves by its own pixel size. With the blend map, only the first byte is
            // read and the rest are skipped.
            d += detailBpp;
            if (m)
                m += blendBpp;
            if (s)
                s += shirtBpp;
        }
        result->SetData(level, std::move(bytes));
    }
    return result;
}
