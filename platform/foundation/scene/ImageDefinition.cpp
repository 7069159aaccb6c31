/*
 * Implements streaming for the file image definitions and the resampling that cuts a sliced
 * picture into one slice's image. A file definition streams the Object part and then its two file
 * names. A sliced definition adds its shown size and slice rectangle, and Load checks them again
 * because a stream may hold any values. MakeSlice copies the file names and shown size and clips a
 * new rectangle to them. CutSlice maps each shown pixel of that rectangle back onto the decoded
 * picture through SourceTap and blends four source pixels per byte.
 */
#include "platform/foundation/scene/ImageDefinition.h"

#include <algorithm>
#include <cstdint>

namespace Du3 {

DU3_IMPLEMENT_RTTI(ImageDefinition, "ImageDefinition", Object)
DU3_IMPLEMENT_STREAM(FileImageDefinition, "FileImageDefinition", ImageDefinition)
DU3_IMPLEMENT_STREAM(SlicedFileImageDefinition, "SlicedFileImageDefinition", FileImageDefinition)
DU3_IMPLEMENT_RTTI(DynamicImageDefinition, "DynamicImageDefinition", ImageDefinition)

FileImageDefinition::FileImageDefinition(const String& imageFile, const String& alphaFile)
    : mImageFile(imageFile), mAlphaFile(alphaFile)
{
}

bool FileImageDefinition::Load(Stream& stream, StreamLink* link)
{
    // The Object part comes first, in the same order Save writes it, so Load and Save must change
    // together.
    Object::Load(stream, link);
    stream.Read(mImageFile);
    stream.Read(mAlphaFile);
    return stream.IsOK();
}

bool FileImageDefinition::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mImageFile);
    stream.Write(mAlphaFile);
    return stream.IsOK();
}

std::unique_ptr<StringTree> FileImageDefinition::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("image = " + mImageFile.Std()));
    tree->Append(String("alpha = " + mAlphaFile.Std()));
    return tree;
}

int FileImageDefinition::GetDiskUsed() const
{
    // Must match what Save writes: the Object part plus the streamed size of each name.
    return Object::GetDiskUsed() + Stream::SizeOf(mImageFile) + Stream::SizeOf(mAlphaFile);
}

namespace {

int ClampSize(int size)
{
    // Keeps a shown size within 1..Image::kMaxSize (0 becomes 1), so SourceTap never divides by a
    // zero shown size.
    return std::clamp(size, 1, Image::kMaxSize);
}

// Where the centre of shown pixel x (of shown) falls in a picture row of source pixels: the left
// source pixel and the weight of the right one in 1/256.
struct Tap {
    // first and second index source pixels; weight is 0..255 and is the share of second.
    int first, second, weight;
};

// Example: shown 4, source 2, x 1 gives numerator 3*2-4 = 2 over 8, whole 0, weight 2*256/8 = 64,
// so {0, 1, 64}, the source coordinate 0.25. When shown equals source, numerator is 2*x*source,
// whole is x and weight is 0, which is an exact copy.
Tap SourceTap(int x, int shown, int source)
{
    // Source coordinate (x + 0.5) * source / shown - 0.5, as numerator over 2 * shown.
    const int64_t numerator = (2 * int64_t(x) + 1) * source - shown;
    const int64_t denominator = 2 * int64_t(shown);
    // A centre left of the first source centre clamps to pixel 0 with no blend, instead of
    // reaching index -1.
    if (numerator <= 0)
        return {0, 0, 0};
    const int64_t whole = numerator / denominator;
    // At or past the last source centre, both taps are the last pixel, so second never reaches
    // index source.
    if (whole >= source - 1)
        return {source - 1, source - 1, 0};
    // The remainder in 1/256; it stays below 256 because the remainder is less than the
    // denominator.
    const int weight = int((numerator - whole * denominator) * 256 / denominator);
    return {int(whole), int(whole) + 1, weight};
}

} // namespace

SlicedFileImageDefinition::SlicedFileImageDefinition(const String& imageFile, int width, int height,
                                                     const String& alphaFile)
    : FileImageDefinition(imageFile, alphaFile), mWidth(ClampSize(width)), mHeight(ClampSize(height)),
      mSliceWidth(mWidth), mSliceHeight(mHeight)
{
}

Pointer<SlicedFileImageDefinition> SlicedFileImageDefinition::MakeSlice(int left, int top, int width, int height) const
{
    // Built with the whole-picture constructor so that the names and shown size carry over; the
    // slice fields are overwritten below.
    Pointer<SlicedFileImageDefinition> slice =
        new SlicedFileImageDefinition(GetImageFileName(), mWidth, mHeight, GetAlphaFileName());
    // Left and top are clipped first because the width and height limits depend on them. With
    // mWidth 100, a left of 150 becomes 99 and any width becomes 1.
    slice->mSliceLeft = std::clamp(left, 0, mWidth - 1);
    slice->mSliceTop = std::clamp(top, 0, mHeight - 1);
    slice->mSliceWidth = std::clamp(width, 1, mWidth - slice->mSliceLeft);
    slice->mSliceHeight = std::clamp(height, 1, mHeight - slice->mSliceTop);
    return slice;
}

ImagePtr SlicedFileImageDefinition::CutSlice(const Image& picture) const
{
    // The product is taken in 64 bits. It is checked before allocating because MakeSlice can allow
    // a slice as large as the whole shown size.
    if (!picture.IsValid() || int64_t(mSliceWidth) * mSliceHeight > Image::kMaxDecodedPixels) {
        return nullptr;
    }
    const int sourceWidth = picture.GetWidth(), sourceHeight = picture.GetHeight();
    const int bytes = picture.GetBytesPerPixel();
    // The slice uses the picture's format, so both images have the same bytes per pixel and the
    // inner loop blends byte by byte.
    auto slice = std::make_shared<Image>(picture.GetFormat(), mSliceWidth, mSliceHeight, 1, picture.GetName());
    if (!slice->IsValid()) {
        return nullptr;
    }
    // Column taps depend only on x, so they are computed once rather than once per row.
    std::vector<Tap> columns(static_cast<size_t>(mSliceWidth));
    for (int x = 0; x < mSliceWidth; ++x)
        columns[size_t(x)] = SourceTap(mSliceLeft + x, mWidth, sourceWidth);
    const unsigned char* source = picture.GetData();
    unsigned char* target = slice->GetData();
    for (int y = 0; y < mSliceHeight; ++y) {
        const Tap row = SourceTap(mSliceTop + y, mHeight, sourceHeight);
        // Offsets are computed in size_t so that large pictures do not overflow int.
        const unsigned char* upper = source + size_t(row.first) * size_t(sourceWidth) * size_t(bytes);
        const unsigned char* lower = source + size_t(row.second) * size_t(sourceWidth) * size_t(bytes);
        for (const Tap& column : columns) {
            const size_t a = size_t(column.first) * size_t(bytes), b = size_t(column.second) * size_t(bytes);
            for (int c = 0; c < bytes; ++c) {
                const int top = upper[a + c] * (256 - column.weight) + upper[b + c] * column.weight;
                // The weights of each blend sum to 256, so the vertical blend yields a value in
                // 1/65536. Adding 32768 before the 16-bit shift rounds to nearest; with both
                // weights 0 the result is upper[a + c] exactly. The maximum, 255*65536+32768, fits
                // in int.
                const int bottom = lower[a + c] * (256 - column.weight) + lower[b + c] * column.weight;
                *target++ = static_cast<unsigned char>((top * (256 - row.weight) + bottom * row.weight + 32768) >> 16);
            }
        }
    }
    return slice;
}

bool SlicedFileImageDefinition::Load(Stream& stream, StreamLink* link)
{
    // The base result is not used; only the stream state after all six reads decides.
    FileImageDefinition::Load(stream, link);
    stream.Read(mWidth);
    stream.Read(mHeight);
    stream.Read(mSliceLeft);
    stream.Read(mSliceTop);
    stream.Read(mSliceWidth);
    stream.Read(mSliceHeight);
    if (!stream.IsOK())
        return false;
    // Stream values are checked against the limits the constructor and MakeSlice keep, because
    // CutSlice and SourceTap depend on them.
    if (mWidth < 1 || mHeight < 1 || mWidth > Image::kMaxSize || mHeight > Image::kMaxSize)
        return stream.Fail("sliced image size out of range");
    // Written as width > mWidth - left rather than left + width > mWidth, so checking stream
    // values cannot overflow.
    if (mSliceLeft < 0 || mSliceTop < 0 || mSliceWidth < 1 || mSliceHeight < 1 || mSliceWidth > mWidth - mSliceLeft ||
        mSliceHeight > mHeight - mSliceTop || int64_t(mSliceWidth) * mSliceHeight > Image::kMaxDecodedPixels)
        return stream.Fail("image slice outside the picture");
    return true;
}

bool SlicedFileImageDefinition::Save(Stream& stream) const
{
    FileImageDefinition::Save(stream);
    stream.Write(mWidth);
    stream.Write(mHeight);
    stream.Write(mSliceLeft);
    stream.Write(mSliceTop);
    stream.Write(mSliceWidth);
    stream.Write(mSliceHeight);
    return stream.IsOK();
}

std::unique_ptr<StringTree> SlicedFileImageDefinition::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, FileImageDefinition::SaveStrings());
    tree->Append(String("size = " + std::to_string(mWidth) + " x " + std::to_string(mHeight)));
    tree->Append(String("slice = " + std::to_string(mSliceLeft) + ", " + std::to_string(mSliceTop) + ", " +
                        std::to_string(mSliceWidth) + " x " + std::to_string(mSliceHeight)));
    return tree;
}

int SlicedFileImageDefinition::GetDiskUsed() const
{
    // Six 4-byte fields after the file part, as Save writes them.
    return FileImageDefinition::GetDiskUsed() + 6 * 4;
}

} // namespace Du3
