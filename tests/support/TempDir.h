/*
 * Temporary-folder and byte-file helpers for tests: TempDir makes a unique folder and removes it
 * with its contents when it goes out of scope, and the free functions read, write and list files
 * as raw bytes.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cstdlib>
#include <unistd.h>

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp fills in the trailing XXXXXX in place, so pattern must be a writable copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "skirace-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        // If mkdtemp fails, mPath keeps the unfilled pattern, which names no folder that was made.
        mPath = made ? made : pattern;
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal without throwing from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string File(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder (files, links and folders), sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Decodes UTF-16LE bytes (without surrogate handling) into wide text.
inline std::wstring DecodeUtf16Le(const std::string& bytes)
{
    std::wstring text;
    // Each pair of bytes forms one character with the low byte first, and an odd trailing byte is
    // dropped; the bytes 0x41 0x00 give L'A'.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}
