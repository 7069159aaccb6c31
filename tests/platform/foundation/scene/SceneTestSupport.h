#pragma once

#include "platform/foundation/object/Stream.h"

#include <cstring>
#include <vector>

// Saves the objects as one stream; empty when the save fails.
inline std::vector<unsigned char> SaveStream(const std::vector<const Du3::Object*>& top)
{
    Du3::Stream stream;
    for (const Du3::Object* object : top)
        stream.Insert(object);
    std::vector<unsigned char> bytes;
    if (!stream.Save(bytes))
        bytes.clear();
    return bytes;
}

// Saves one object and loads it back as a T; null when either step fails.
template <class T>
Du3::Pointer<T> RoundTrip(const Du3::Object& object)
{
    std::vector<unsigned char> bytes = SaveStream({&object});
    Du3::Stream loading;
    if (bytes.empty() || !loading.Load(bytes) || loading.GetObjectCount() != 1)
        return nullptr;
    return Du3::DynamicCast<T>(loading.GetObjectAt(0));
}

#include "runtime/Logger.h"

#include <string>

// Loads bytes that must be refused; returns the logged reason line (empty when the load passed
// or logged nothing).
inline std::string LoadRefusal(const std::vector<unsigned char>& bytes)
{
    struct Capture : Logger {
        void Write(const wchar_t* line) override { text += line; }
        std::wstring text;
    } capture;
    Logger* previous = GetProcessLogger();
    SetProcessLogger(&capture);
    Du3::Stream loading;
    bool loaded = loading.Load(bytes);
    SetProcessLogger(previous);
    if (loaded || loading.GetObjectCount() != 0)
        return std::string();
    return std::string(capture.text.begin(), capture.text.end());
}

// The offset of the fields of record number index (0 first) of a saved stream, and their size.
struct FieldSpan {
    size_t offset = 0;
    uint32_t size = 0;
};
inline FieldSpan FindFields(const std::vector<unsigned char>& bytes, int index)
{
    auto u32 = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    size_t at = 12 + 4 * static_cast<size_t>(u32(8)) + 4;
    for (int i = 0;; ++i) {
        size_t nameLength = u32(at);
        size_t sizeAt = at + 4 + nameLength + 4;
        FieldSpan span{sizeAt + 4, u32(sizeAt)};
        if (i == index)
            return span;
        at = span.offset + span.size;
    }
}
inline void PutU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
