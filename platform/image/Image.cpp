/*
 * Implements Image's storage as one zero-filled byte vector per mip level, sized from the halved
 * width and height. Its accessors return 0 or null for any level outside that vector, and a box
 * filter derives each smaller level from the one above it.
 */
#include "platform/image/Image.h"

#include <algorithm>

int Image::GetBytesPerPixel(int format)
{
    // The constructor treats a result of 0 as an invalid format.
    switch (format) {
    case RGB888: return 3;
    case RGBA8888: return 4;
    case L8: return 1;
    default: return 0;
    }
}

int Image::GetFullLevelCount(int width, int height)
{
    // Counts halvings until both sides reach 1: 5 x 3 goes to 2 x 1 and then to 1 x 1, which makes
    // three levels.
    int count = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++count;
    }
    return count;
}

Image::Image(int format, int width, int height, int levelCount, const String& name, bool keepData)
    : mFormat(format), mName(name), mKeepData(keepData)
{
    // An invalid request returns with no levels and zero sizes, so IsValid is false and every
    // level accessor gives 0 or null.
    if (GetBytesPerPixel(format) == 0 || width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
        return;
    }
    mWidth = width;
    mHeight = height;
    // A levelCount of 0 or below still gives level 0.
    int levels = std::clamp(levelCount, 1, GetFullLevelCount(width, height));
    mLevels.resize(static_cast<size_t>(levels));
    for (int level = 0; level < levels; ++level) {
        mLevels[static_cast<size_t>(level)].assign(static_cast<size_t>(GetWidth(level)) *
                                                   static_cast<size_t>(GetHeight(level)) *
                                                   static_cast<size_t>(GetBytesPerPixel()), 0);
    }
}

int Image::GetWidth(int level) const
{
    // The shift halves each level and never drops below 1: a width of 5 is 1 at level 2.
    return level >= 0 && level < GetLevelCount() ? std::max(mWidth >> level, 1) : 0;
}

int Image::GetHeight(int level) const
{
    return level >= 0 && level < GetLevelCount() ? std::max(mHeight >> level, 1) : 0;
}

const unsigned char* Image::GetData(int level) const
{
    return level >= 0 && level < GetLevelCount() ? mLevels[static_cast<size_t>(level)].data() : nullptr;
}

unsigned char* Image::GetData(int level)
{
    return level >= 0 && level < GetLevelCount() ? mLevels[static_cast<size_t>(level)].data() : nullptr;
}

size_t Image::GetDataSize(int level) const
{
    return level >= 0 && level < GetLevelCount() ? mLevels[static_cast<size_t>(level)].size() : 0;
}

bool Image::SetData(int level, std::vector<unsigned char> bytes)
{
    if (level < 0 || level >= GetLevelCount() || bytes.size() != GetDataSize(level)) {
        return false;
    }
    mLevels[static_cast<size_t>(level)] = std::move(bytes);
    return true;
}

void Image::BuildMipLevels()
{
    const int bpp = GetBytesPerPixel();
    // Levels are built in order because each one averages the level just filled. Where a source
    // side is 1, the clamped index repeats its only row or column.
    for (int level = 1; level < GetLevelCount(); ++level) {
        const unsigned char* src = GetData(level - 1);
        unsigned char* dst = GetData(level);
        const int srcW = GetWidth(level - 1), srcH = GetHeight(level - 1);
        const int w = GetWidth(level), h = GetHeight(level);
        for (int y = 0; y < h; ++y) {
            const int y0 = std::min(2 * y, srcH - 1), y1 = std::min(2 * y + 1, srcH - 1);
            for (int x = 0; x < w; ++x) {
                const int x0 = std::min(2 * x, srcW - 1), x1 = std::min(2 * x + 1, srcW - 1);
                for (int c = 0; c < bpp; ++c) {
                    const int sum = src[(y0 * srcW + x0) * bpp + c] + src[(y0 * srcW + x1) * bpp + c] +
                                    src[(y1 * srcW + x0) * bpp + c] + src[(y1 * srcW + x1) * bpp + c];
                    // Adding 2 rounds to the nearest value: 1, 2, 2, 2 sum to 7 and give 2.
                    dst[(y * w + x) * bpp + c] = static_cast<unsigned char>((sum + 2) / 4);
                }
            }
        }
    }
}
