/*
 * Reads resource bytes from plain files: ReadPlainFile loads one whole regular file after a size
 * check, and PlainFileReader wraps it in a closure that joins a root to each name.
 */
#include "platform/resource/ResourceReader.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

bool ReadPlainFile(const String& path, std::vector<unsigned char>& bytes, size_t maxBytes)
{
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    struct stat info {};
    // Directories, other non-regular files and files over maxBytes are refused before anything is
    // allocated.
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<unsigned long long>(info.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    // On failure bytes is left empty, never partly filled.
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

ResourceReader PlainFileReader(const String& root)
{
    std::string prefix = root.Std();
    // "data" and "data/" both become "data/"; an empty root stays empty, so names resolve from the
    // working directory.
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    return [prefix](const String& name, std::vector<unsigned char>& bytes) {
        std::string path = name.Std();
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        return ReadPlainFile(String(prefix + path), bytes);
    };
}
