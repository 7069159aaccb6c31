#pragma once

#include "platform/foundation/object/Object.h"

#include <filesystem>
#include <string>
#include <vector>

// Writes generated data files below a data folder, making the folders on their path. Every file
// is written under a temporary name of its own (TemporaryFile) and renamed into place. Each returns false after one line on
// standard error when the file cannot be written.
class ContentWriter {
public:
    explicit ContentWriter(std::filesystem::path root) : mRoot(std::move(root)) {}

    const std::filesystem::path& GetRoot() const { return mRoot; }

    // An object stream (a scene file) of the top-level objects at the relative path.
    bool WriteStream(const std::string& relative, const std::vector<const Du3::Object*>& top) const;
    // A PNG picture of 8-bit pixels (1, 3 or 4 channels, rows from the top) at the relative path.
    bool WritePicture(const std::string& relative, int width, int height, int channels,
                      const std::vector<unsigned char>& pixels) const;
    // A baseline JPEG picture (1 or 3 channels) of the quality 1 to 100.
    bool WriteJpeg(const std::string& relative, int width, int height, int channels,
                   const std::vector<unsigned char>& pixels, int quality = 90) const;
    // An uncompressed DDS picture (32-bit A8R8G8B8) of RGBA pixels with every mip level down to
    // 1 x 1, each level the box-filtered half of the one above.
    bool WriteDds(const std::string& relative, int width, int height, const std::vector<unsigned char>& rgba) const;
    // An Ogg Vorbis sound of interleaved float samples in [-1, 1] (1 or 2 channels). Vorbis is
    // lossy and the Ogg stream carries a serial number of its own, so two runs agree in their
    // decoded samples, not in their bytes.
    bool WriteOgg(const std::string& relative, int channels, int sampleRate, const std::vector<float>& samples) const;
    // Any bytes at the relative path.
    bool WriteBytes(const std::string& relative, const std::vector<unsigned char>& bytes) const;

private:
    // The full path of a file, its folder made; empty when the folder cannot be made.
    std::filesystem::path Prepare(const std::string& relative) const;

    std::filesystem::path mRoot;
};
