#include "platform/image/ImageDecoder.h"

#include "platform/image/DdsReader.h"

#include <climits>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS 32768
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == Image::kMaxSize);

ImagePtr DecodeImage(const unsigned char* data, size_t size, const String& name, std::string& error)
{
    if (DdsReader::IsDds(data, size)) {
        return DdsReader::Read(data, size, name, error);
    }
    if (size == 0 || size > size_t(INT_MAX)) {
        error = "empty or oversized image file";
        return nullptr;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
        return nullptr;
    }
    if (width < 1 || height < 1 || width > Image::kMaxSize || height > Image::kMaxSize ||
        static_cast<long long>(width) * height > Image::kMaxDecodedPixels) {
        error = "image size out of range";
        return nullptr;
    }
    const int wanted = channels == 2 ? 4 : channels;
    int gotWidth = 0, gotHeight = 0, gotChannels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, length, &gotWidth, &gotHeight, &gotChannels, wanted), stbi_image_free);
    if (!pixels || gotWidth != width || gotHeight != height) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "image does not decode";
        return nullptr;
    }
    const int format = wanted == 1 ? Image::L8 : wanted == 3 ? Image::RGB888 : Image::RGBA8888;
    auto image = std::make_shared<Image>(format, width, height, 1, name);
    std::memcpy(image->GetData(0), pixels.get(), image->GetDataSize(0));
    return image;
}
