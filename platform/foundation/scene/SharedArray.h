#pragma once

#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/SceneStream.h"

#include <vector>

namespace Du3 {

// A reference-counted array shared between meshes and effects: vertices, normals, uv sets
// (named by the object's name) and triangle indices. Besides its elements it carries a mode
// value for the renderer (how it keeps the array's buffer; 0 by default).
// Stream part after the Object part: the mode (4), the element count (4) and the elements.
template <class T>
class TSharedArray : public Object {
public:
    TSharedArray() = default;
    explicit TSharedArray(std::vector<T> data) : mData(std::move(data)) {}

    int GetQuantity() const { return static_cast<int>(mData.size()); }
    std::vector<T>& GetData() { return mData; }
    const std::vector<T>& GetData() const { return mData; }
    int GetMode() const { return mMode; }
    void SetMode(int mode) { mMode = mode; }

    bool Load(Stream& stream, StreamLink* link) override
    {
        Object::Load(stream, link);
        int32_t mode = 0;
        int32_t count = 0;
        stream.Read(mode);
        if (!stream.ReadCount(count, sizeof(T)))
            return false;
        mMode = mode;
        mData.resize(static_cast<size_t>(count));
        for (T& element : mData)
            stream.Read(element);
        return stream.IsOK();
    }
    bool Save(Stream& stream) const override
    {
        Object::Save(stream);
        stream.Write(static_cast<int32_t>(mMode));
        stream.Write(static_cast<int32_t>(mData.size()));
        for (const T& element : mData)
            stream.Write(element);
        return stream.IsOK();
    }
    int GetMemoryUsed() const override
    {
        return Object::GetMemoryUsed() + static_cast<int>(mData.capacity() * sizeof(T));
    }
    int GetDiskUsed() const override { return Object::GetDiskUsed() + 8 + static_cast<int>(mData.size() * sizeof(T)); }

private:
    std::vector<T> mData;
    int mMode = 0;
};

class Vector3Array : public TSharedArray<Vector3> {
    DU3_DECLARE_STREAM
public:
    using TSharedArray::TSharedArray;
};

class Vector2Array : public TSharedArray<Vector2> {
    DU3_DECLARE_STREAM
public:
    using TSharedArray::TSharedArray;
};

class IntArray : public TSharedArray<int32_t> {
    DU3_DECLARE_STREAM
public:
    using TSharedArray::TSharedArray;
};

} // namespace Du3
