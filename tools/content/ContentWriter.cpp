#include "tools/content/ContentWriter.h"

#include "platform/foundation/object/Stream.h"
#include "platform/image/PngWriter.h"

#include <cstdio>
#include <system_error>

std::filesystem::path ContentWriter::Prepare(const std::string& relative) const
{
    const std::filesystem::path file = mRoot / relative;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "could not make folder %s: %s\n", file.parent_path().c_str(), error.message().c_str());
        return {};
    }
    return file;
}

bool ContentWriter::WriteStream(const std::string& relative, const std::vector<const Du3::Object*>& top) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    Du3::Stream stream;
    for (const Du3::Object* object : top) {
        stream.Insert(object);
    }
    if (!stream.Save(String(file.string()))) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}

bool ContentWriter::WritePicture(const std::string& relative, int width, int height, int channels,
                                 const std::vector<unsigned char>& pixels) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    if (pixels.size() != size_t(width) * size_t(height) * size_t(channels) ||
        !WritePng(String(file.string()), width, height, channels, pixels.data(), 9)) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}
