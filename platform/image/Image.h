#pragma once

#include "runtime/String.h"

#include <cstddef>
#include <memory>
#include <vector>

// A picture in main memory with its mip levels: level 0 is the full size, each further level
// halves the width and the height (never below 1), down to 1 x 1 at most. Rows run from the top,
// pixels are tightly packed. Shared through std::shared_ptr (ImagePtr).
class Image {
public:
    // Pixel formats; GetBytesPerPixel gives their sizes.
    enum Format {
        RGB888 = 0,   // red, green, blue: 3 bytes
        RGBA8888 = 1, // red, green, blue, alpha: 4 bytes
        L8 = 2,       // one grey byte
        FORMAT_QUANTITY
    };

    // The largest width or height an image may have; the renderer may hold less (GlTexture).
    static constexpr int kMaxSize = 32768;
    // The most pixels a decoder turns a file into (256 MiB as RGBA), so that a small file
    // claiming a huge picture cannot make it allocate without bound.
    static constexpr long long kMaxDecodedPixels = 1LL << 26;

    // An image of the format and size with room for levelCount levels (clamped to 1 up to the
    // levels down to 1 x 1; 0x7FFFFFFF asks for all of them). Each level starts zero-filled.
    // An invalid format or size gives an image with IsValid false and no levels. The flag says
    // whether the image keeps its level data after upload to the renderer (always true here:
    // main-memory copies are what CPU readers such as the colour chart use).
    Image(int format, int width, int height, int levelCount, const String& name = String(), bool keepData = true);

    bool IsValid() const { return !mLevels.empty(); }
    bool KeepsData() const { return mKeepData; }
    int GetFormat() const { return mFormat; }
    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    int GetLevelCount() const { return static_cast<int>(mLevels.size()); }
    // Sizes of a level; 0 for a level the image does not have.
    int GetWidth(int level = 0) const;
    int GetHeight(int level = 0) const;
    int GetBytesPerPixel() const { return GetBytesPerPixel(mFormat); }
    // Bytes of one pixel of a format (0 for an unknown format).
    static int GetBytesPerPixel(int format);
    // The number of levels from a size down to 1 x 1.
    static int GetFullLevelCount(int width, int height);

    // The bytes of a level (width x height x bytes per pixel), null for a missing level.
    const unsigned char* GetData(int level = 0) const;
    unsigned char* GetData(int level = 0);
    size_t GetDataSize(int level = 0) const;
    // Replaces a level's bytes; false (and nothing changed) when the level does not exist or the
    // size is not that level's width x height x bytes per pixel.
    bool SetData(int level, std::vector<unsigned char> bytes);

    // Fills every level above 0 by averaging 2 x 2 blocks (1 x 2 or 2 x 1 at thin edges) of the
    // level before it.
    void BuildMipLevels();

private:
    int mFormat = RGB888;
    String mName;
    bool mKeepData = true;
    std::vector<std::vector<unsigned char>> mLevels;
    int mWidth = 0;
    int mHeight = 0;
};

using ImagePtr = std::shared_ptr<Image>;
