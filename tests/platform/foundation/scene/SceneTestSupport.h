#pragma once

#include "platform/foundation/object/Stream.h"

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
