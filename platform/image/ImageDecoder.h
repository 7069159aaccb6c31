#pragma once

#include "platform/image/Image.h"

#include <cstddef>
#include <string>

// Decodes an image file held in memory, chosen by its signature: PNG and JPEG (through
// stb_image) give one level as L8, RGB888 or RGBA8888 (grey with alpha becomes RGBA8888);
// DDS gives its own levels (DdsReader). Pictures wider or higher than Image::kMaxSize, or of more
// than Image::kMaxDecodedPixels, are refused before they are decoded. Null with the reason in
// error when the bytes do not decode.
// maxPixels lowers the pixel limit for a caller that must stay fast (the fuzz target).
ImagePtr DecodeImage(const unsigned char* data, size_t size, const String& name, std::string& error,
                     long long maxPixels = Image::kMaxDecodedPixels);
