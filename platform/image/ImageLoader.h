#pragma once

#include "platform/image/Image.h"
#include "platform/resource/ResourceReader.h"

// Loads images synchronously through a resource reader (the engine's file access).
class ImageLoader {
public:
    // The image of a file (PNG, JPEG or DDS, told apart by their contents), named by the file.
    // With an alpha file, the result is RGBA8888 whose alpha is the first byte of each pixel of
    // the alpha image, which must have the colour image's size; mip levels above 0 are then
    // rebuilt from the combined picture. Null after one logged error when a file is missing or
    // does not decode, or when the sizes differ.
    static ImagePtr Load(const ResourceReader& reader, const String& fileName, const String& alphaFileName = String());
};
