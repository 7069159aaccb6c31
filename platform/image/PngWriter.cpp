#include "platform/image/PngWriter.h"

#include "runtime/Log.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace {

// libpng reports errors by longjmp; the writer keeps its C++ objects outside that frame.
bool WriteStream(FILE* file, int width, int height, int channels, const unsigned char* pixels, int level)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const int colourType = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const size_t stride = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + size_t(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePng(const String& path, int width, int height, int channels, const unsigned char* pixels, int compressionLevel)
{
    if (width < 1 || height < 1 || !pixels || (channels != 1 && channels != 3 && channels != 4) ||
        compressionLevel < 0 || compressionLevel > 9) {
        LogError("could not write image %s: bad picture", path.c_str());
        return false;
    }
    const std::string temporary = path.Std() + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        LogError("could not write image %s", path.c_str());
        return false;
    }
    bool ok = WriteStream(file, width, height, channels, pixels, compressionLevel);
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        LogError("could not write image %s", path.c_str());
        return false;
    }
    return true;
}
