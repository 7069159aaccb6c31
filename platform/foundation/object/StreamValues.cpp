/*
 * Encodes and decodes the stream's scalar values. Integers, floats and doubles all go through
 * WriteLittleEndian or ReadLittleEndian, byte strings and wide strings carry a 32-bit length
 * prefix, and wide text is turned into UTF-8 on write and strictly decoded on read. Every read
 * takes its bytes through Take, which will not pass mLimit and marks the stream failed; once
 * failed, each later read yields zero and false. Array reads and ReadCount first check through
 * HasBytes that a claimed count fits in the bytes left, so an oversized count is refused before a
 * caller sizes anything by it.
 */
#include "platform/foundation/object/Stream.h"

#include <cstring>
#include <type_traits>

// The values of the stream: little-endian integers, IEEE floats, counted byte strings and UTF-8
// text, each read bounded by the current object's fields.
namespace Du3 {

namespace {

// Surrogate halves and values above 10FFFF become U+FFFD, so the encoder never emits a sequence
// the strict decoder would refuse. Where wchar_t is 16 bits, each half of a surrogate pair is
// replaced separately.
char32_t ScalarOrReplacement(wchar_t c)
{
    auto value = static_cast<uint32_t>(c);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    return static_cast<char32_t>(value);
}

int Utf8Length(char32_t c)
{
    // Number of UTF-8 bytes for a scalar: U+00E9 takes 2 (below 0x800), U+20AC takes 3.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Decodes strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool DecodeUtf8(const unsigned char* bytes, size_t count, std::wstring& text)
{
    text.clear();
    size_t i = 0;
    while (i < count) {
        unsigned char lead = bytes[i];
        // The lead byte's high bits give the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3, 11110xxx gives 4. A stray continuation byte or 0xF8 and above gives 0 and
        // fails. A sequence cut off by the end of the buffer also fails here.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || count - i < static_cast<size_t>(length))
            return false;
        char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (int k = 1; k < length; ++k) {
            unsigned char next = bytes[i + static_cast<size_t>(k)];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Measuring the decoded value again rejects overlong forms: C0 80 decodes to 0, whose
        // shortest form is 1 byte, not 2.
        if (Utf8Length(value) != length || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        text += static_cast<wchar_t>(value);
        i += static_cast<size_t>(length);
    }
    return true;
}

} // namespace

template <class T>
void Stream::WriteLittleEndian(T value)
{
    static_assert(std::is_unsigned_v<T>);
    // With no output buffer the write is dropped, and the callers carry on unchanged.
    if (!mpOut)
        return;
    // Least significant byte first: 0x12345678 goes out as 78 56 34 12.
    for (size_t i = 0; i < sizeof(T); ++i)
        mpOut->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void Stream::Write(bool value) { WriteLittleEndian<uint8_t>(value ? 1 : 0); }
// Signed values are cast to the unsigned type of the same width, keeping the two's-complement
// bits: int16_t -1 writes FF FF.
void Stream::Write(int8_t value) { WriteLittleEndian(static_cast<uint8_t>(value)); }
void Stream::Write(uint8_t value) { WriteLittleEndian(value); }
void Stream::Write(int16_t value) { WriteLittleEndian(static_cast<uint16_t>(value)); }
void Stream::Write(uint16_t value) { WriteLittleEndian(value); }
void Stream::Write(int32_t value) { WriteLittleEndian(static_cast<uint32_t>(value)); }
void Stream::Write(uint32_t value) { WriteLittleEndian(value); }
void Stream::Write(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value)); }
void Stream::Write(uint64_t value) { WriteLittleEndian(value); }

void Stream::Write(float value)
{
    uint32_t bits;
    // Copies the IEEE bit pattern byte for byte; 1.0f writes 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits);
}

void Stream::Write(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits);
}

void Stream::Write(const String& value)
{
    // The 32-bit length from GetLength, then the bytes of View() unchanged, with no terminator.
    Write(static_cast<uint32_t>(value.GetLength()));
    if (mpOut)
        mpOut->insert(mpOut->end(), value.View().begin(), value.View().end());
}

int Stream::SizeOf(const std::wstring& value)
{
    // 4 for the length prefix plus each character's UTF-8 length after replacement. For example,
    // "aé" measures 4 + 1 + 2 = 7, so Write's prefix is 3.
    int length = 4;
    for (wchar_t c : value)
        length += Utf8Length(ScalarOrReplacement(c));
    return length;
}

void Stream::Write(const std::wstring& value)
{
    // The prefix counts encoded bytes, not characters, so the reader can Take the whole text in
    // one step.
    Write(static_cast<uint32_t>(SizeOf(value) - 4));
    for (wchar_t c : value) {
        char32_t scalar = ScalarOrReplacement(c);
        int length = Utf8Length(scalar);
        if (length == 1) {
            WriteLittleEndian<uint8_t>(static_cast<uint8_t>(scalar));
            continue;
        }
        static constexpr uint8_t kLeads[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        // Length marker plus the top bits. For U+20AC (length 3), 0xE0 | (0x20AC >> 12) = 0xE2,
        // and the loop then emits 0x82 and 0xAC from bits 11–6 and 5–0.
        WriteLittleEndian<uint8_t>(static_cast<uint8_t>(kLeads[length] | (scalar >> (6 * (length - 1)))));
        for (int k = length - 2; k >= 0; --k)
            WriteLittleEndian<uint8_t>(static_cast<uint8_t>(0x80 | ((scalar >> (6 * k)) & 0x3F)));
    }
}

void Stream::Write(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        Write(values[i]);
}

void Stream::Write(const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        Write(values[i]);
}

void Stream::Write(const int32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        Write(values[i]);
}


// Hands out the next count bytes in place and advances. mLimit ends the current object's fields
// and mSize the whole buffer, so the message tells an object overrun from a short buffer.
// Comparing against mLimit - mPosition keeps mPosition + count from overflowing.
bool Stream::Take(size_t count, const unsigned char*& bytes)
{
    if (mFailed)
        return false;
    if (count > mLimit - mPosition)
        return Fail(mLimit < mSize ? "object read past its fields" : "truncated");
    bytes = mpData + mPosition;
    mPosition += count;
    return true;
}

template <class T>
bool Stream::ReadLittleEndian(T& value)
{
    static_assert(std::is_unsigned_v<T>);
    // Zeroed first so a failed read leaves 0, which the signed, float and compound reads pass on.
    value = 0;
    const unsigned char* bytes = nullptr;
    if (!Take(sizeof(T), bytes))
        return false;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | (static_cast<T>(bytes[i]) << (8 * i)));
    return true;
}

bool Stream::Read(bool& value)
{
    uint8_t byte;
    value = false;
    if (!ReadLittleEndian(byte))
        return false;
    // Only 0 and 1 are accepted; 2, for example, fails the stream and leaves value false.
    if (byte > 1)
        return Fail("bool other than 0 and 1");
    value = byte == 1;
    return true;
}

template <class TSigned, class TUnsigned>
static bool ReadSigned(Stream& stream, TSigned& value)
{
    TUnsigned bits;
    bool read = stream.Read(bits);
    // Converted even after a failure, when bits is 0. On success 0xFFFF read as int16_t gives -1.
    value = static_cast<TSigned>(bits);
    return read;
}

bool Stream::Read(uint8_t& value) { return ReadLittleEndian(value); }
bool Stream::Read(uint16_t& value) { return ReadLittleEndian(value); }
bool Stream::Read(uint32_t& value) { return ReadLittleEndian(value); }
bool Stream::Read(uint64_t& value) { return ReadLittleEndian(value); }
bool Stream::Read(int8_t& value) { return ReadSigned<int8_t, uint8_t>(*this, value); }
bool Stream::Read(int16_t& value) { return ReadSigned<int16_t, uint16_t>(*this, value); }
bool Stream::Read(int32_t& value) { return ReadSigned<int32_t, uint32_t>(*this, value); }
bool Stream::Read(int64_t& value) { return ReadSigned<int64_t, uint64_t>(*this, value); }

bool Stream::Read(float& value)
{
    uint32_t bits;
    bool read = ReadLittleEndian(bits);
    // On failure bits is 0, so the float becomes +0.0.
    std::memcpy(&value, &bits, sizeof value);
    return read;
}

bool Stream::Read(double& value)
{
    uint64_t bits;
    bool read = ReadLittleEndian(bits);
    std::memcpy(&value, &bits, sizeof value);
    return read;
}

bool Stream::Read(String& value)
{
    // Cleared first so a failure leaves an empty string. Take checks the length against the bytes
    // left, so a huge prefix fails before a String is built.
    value = String();
    uint32_t length;
    const unsigned char* bytes = nullptr;
    if (!ReadLittleEndian(length) || !Take(length, bytes))
        return false;
    value = String(reinterpret_cast<const char*>(bytes), length);
    return true;
}

bool Stream::Read(std::wstring& value)
{
    value.clear();
    uint32_t length;
    const unsigned char* bytes = nullptr;
    if (!ReadLittleEndian(length) || !Take(length, bytes))
        return false;
    // The text's bytes have already been consumed; a decode error clears the partial text and
    // fails the stream.
    if (!DecodeUtf8(bytes, length, value)) {
        value.clear();
        return Fail("malformed UTF-8 text");
    }
    return true;
}

bool Stream::Read(float* values, int count)
{
    // Checking count * 4 bytes up front fails a bad count before any element is touched, so the
    // reads in the loop then have their bytes.
    if (count < 0 || !HasBytes(static_cast<size_t>(count), 4))
        return Fail("bad count");
    for (int i = 0; i < count; ++i)
        Read(values[i]);
    return !mFailed;
}

bool Stream::Read(double* values, int count)
{
    if (count < 0 || !HasBytes(static_cast<size_t>(count), 8))
        return Fail("bad count");
    for (int i = 0; i < count; ++i)
        Read(values[i]);
    return !mFailed;
}

bool Stream::Read(int32_t* values, int count)
{
    if (count < 0 || !HasBytes(static_cast<size_t>(count), 4))
        return Fail("bad count");
    for (int i = 0; i < count; ++i)
        Read(values[i]);
    return !mFailed;
}

bool Stream::HasBytes(size_t count, size_t elementBytes)
{
    if (mFailed)
        return false;
    // Divides instead of multiplying so count * elementBytes cannot overflow: with 10 bytes left
    // and 4-byte elements, count 3 fails and count 2 passes. An elementBytes of 0 skips the check.
    if (elementBytes != 0 && count > (mLimit - mPosition) / elementBytes)
        return Fail("count larger than the bytes left");
    return true;
}

bool Stream::ReadCount(int32_t& count, size_t elementBytes)
{
    if (!Read(count))
        return false;
    // A refused count is reset to 0, so a caller that sizes by it anyway allocates nothing.
    if (count < 0) {
        count = 0;
        return Fail("negative count");
    }
    if (!HasBytes(static_cast<size_t>(count), elementBytes)) {
        count = 0;
        return false;
    }
    return true;
}

} // namespace Du3
