/*
 * Reads image files through the caller's reader and decodes them with DecodeImage. Load can also
 * join a colour picture and a separately stored alpha picture into one RGBA8888 image. LoadOne
 * reads and decodes each file and logs its own error, so Load only logs a size mismatch. Only
 * level 0 of each source is read; the other levels of the result are built from the joined
 * picture.
 */
#include "platform/image/ImageLoader.h"

#include "platform/image/ImageDecoder.h"
#include "runtime/Log.h"

#include <string>
#include <vector>

namespace {

ImagePtr LoadOne(const ResourceReader& reader, const String& fileName)
{
    std::vector<unsigned char> bytes;
    // A reader that tests false is handled like a failed read, so both cases give null after one
    // logged line.
    if (!reader || !reader(fileName, bytes)) {
        LogError("could not read image file %s", fileName.c_str());
        return nullptr;
    }
    std::string error;
    ImagePtr image = DecodeImage(bytes.data(), bytes.size(), fileName, error);
    if (!image) {
        LogError("could not decode image file %s: %s", fileName.c_str(), error.c_str());
    }
    return image;
}

} // namespace

ImagePtr ImageLoader::Load(const ResourceReader& reader, const String& fileName, const String& alphaFileName)
{
    ImagePtr colour = LoadOne(reader, fileName);
    // Without an alpha file, the decoded image is returned as it is, in whatever format and levels
    // the decoder gave.
    if (!colour || alphaFileName.IsEmpty()) {
        return colour;
    }
    ImagePtr alpha = LoadOne(reader, alphaFileName);
    if (!alpha) {
        return nullptr;
    }
    if (alpha->GetWidth() != colour->GetWidth() || alpha->GetHeight() != colour->GetHeight()) {
        LogError("alpha image %s (%ix%i) does not match image %s (%ix%i)", alphaFileName.c_str(), alpha->GetWidth(),
                 alpha->GetHeight(), fileName.c_str(), colour->GetWidth(), colour->GetHeight());
        return nullptr;
    }
    auto result = std::make_shared<Image>(Image::RGBA8888, colour->GetWidth(), colour->GetHeight(),
                                          colour->GetLevelCount(), fileName);
    const int colourBpp = colour->GetBytesPerPixel(), alphaBpp = alpha->GetBytesPerPixel();
    const unsigned char* c = colour->GetData(0);
    const unsigned char* a = alpha->GetData(0);
    unsigned char* out = result->GetData(0);
    const size_t pixels = size_t(colour->GetWidth()) * size_t(colour->GetHeight());
    // Each source is walked by its own bytes per pixel. An RGB888 colour image (3) with an L8
    // alpha image (1) reads c at 0, 3, 6 and a at 0, 1, 2, while out steps by 4. Only the first
    // byte of an alpha pixel is used, so for an RGB alpha image that is its red.
    for (size_t i = 0; i < pixels; ++i, c += colourBpp, a += alphaBpp, out += 4) {
        // A grey colour image spreads its one byte over red, green and blue.
        out[0] = c[0];
        out[1] = colourBpp >= 3 ? c[1] : c[0];
        out[2] = colourBpp >= 3 ? c[2] : c[0];
        out[3] = a[0];
    }
    result->BuildMipLevels();
    return result;
}
