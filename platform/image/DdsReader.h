#pragma once

#include "platform/image/Image.h"

#include <cstddef>
#include <string>

// Reads a DirectDraw Surface from memory: uncompressed RGB, RGBA and luminance surfaces (any
// channel masks of 8 to 32 bits per pixel) and the block formats DXT1, DXT3 and DXT5, decoded
// into RGB888, RGBA8888 or L8 with every mip level the file carries. Cube maps, volumes and the
// DX10 header are not supported. The file is outside input: every size is checked against the
// bytes present before anything is read or allocated.
class DdsReader {
public:
    // True when the bytes start with the DDS signature.
    static bool IsDds(const unsigned char* data, size_t size);
    // The decoded image, or null with the reason in error.
    static ImagePtr Read(const unsigned char* data, size_t size, const String& name, std::string& error);
};
