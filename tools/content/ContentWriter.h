#pragma once

#include "platform/foundation/object/Object.h"

#include <filesystem>
#include <string>
#include <vector>

// Writes generated data files below a data folder, making the folders on their path. Each
// returns false after one line on standard error when the file cannot be written.
class ContentWriter {
public:
    explicit ContentWriter(std::filesystem::path root) : mRoot(std::move(root)) {}

    // An object stream (a scene file) of the top-level objects at the relative path.
    bool WriteStream(const std::string& relative, const std::vector<const Du3::Object*>& top) const;
    // A PNG picture of 8-bit pixels (3 or 4 channels, rows from the top) at the relative path.
    bool WritePicture(const std::string& relative, int width, int height, int channels,
                      const std::vector<unsigned char>& pixels) const;

private:
    // The full path of a file, its folder made; empty when the folder cannot be made.
    std::filesystem::path Prepare(const std::string& relative) const;

    std::filesystem::path mRoot;
};
