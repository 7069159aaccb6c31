/*
 * Implements line geometry over shared vertices: either index pairs naming separate segments, or
 * one closed strip through every vertex. GetSegmentQuantity and GetSegment answer both forms
 * alike. The stream methods save the closed flag and the index array link, and Link checks the
 * indices once the array is resolved.
 */
#include "platform/foundation/scene/Polyline.h"

#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Polyline, "Polyline", Geometry)

Polyline::Polyline(Vector3Array* vertices, IntArray* segments) : Geometry(vertices, nullptr), mspSegments(segments)
{
}

Polyline::Polyline(Vector3Array* vertices) : Geometry(vertices, nullptr), mClosed(true)
{
}

int Polyline::GetSegmentQuantity() const
{
    if (mClosed)
        return GetVertexQuantity() >= 2 ? GetVertexQuantity() : 0;
    // An odd trailing index forms no pair and is not counted.
    return mspSegments ? mspSegments->GetQuantity() / 2 : 0;
}

bool Polyline::GetSegment(int i, int& v0, int& v1) const
{
    if (i < 0 || i >= GetSegmentQuantity())
        return false;
    if (mClosed) {
        v0 = i;
        // Wraps the last segment back to the start: with 4 vertices, segment 3 is (3, 0).
        v1 = i + 1 == GetVertexQuantity() ? 0 : i + 1;
        return true;
    }
    const std::vector<int32_t>& indices = mspSegments->GetData();
    v0 = indices[2 * static_cast<size_t>(i)];
    v1 = indices[2 * static_cast<size_t>(i) + 1];
    return true;
}

bool Polyline::Load(Stream& stream, StreamLink* link)
{
    Geometry::Load(stream, link);
    stream.Read(mClosed);
    // Only the link id is read here; the index array itself is resolved in Link.
    stream.ReadLink(link);
    return stream.IsOK();
}

bool Polyline::Link(Stream& stream, StreamLink* link)
{
    if (!Geometry::Link(stream, link) || !stream.ResolveLink(link, mspSegments))
        return false;
    if (!mspSegments)
        return true;
    if (mClosed)
        return stream.Fail("closed polyline with segment indices");
    if (mspSegments->GetQuantity() % 2 != 0)
        return stream.Fail("segment index count is odd");
    int count = GetVertexQuantity();
    for (int32_t index : mspSegments->GetData()) {
        if (index < 0 || index >= count)
            return stream.Fail("segment index outside the vertices");
    }
    return true;
}

bool Polyline::Register(Stream& stream) const
{
    if (!Geometry::Register(stream))
        return false;
    if (mspSegments)
        mspSegments->Register(stream);
    return true;
}

bool Polyline::Save(Stream& stream) const
{
    Geometry::Save(stream);
    stream.Write(mClosed);
    stream.WriteLink(mspSegments);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Polyline::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Geometry::SaveStrings());
    tree->Append(String(std::string(mClosed ? "closed strip" : "segments") + " = " +
                        std::to_string(GetSegmentQuantity())));
    return tree;
}

int Polyline::GetMemoryUsed() const
{
    return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(Polyline) - sizeof(Geometry));
}

int Polyline::GetDiskUsed() const
{
    // The 1-byte closed flag plus the 4-byte link.
    return Geometry::GetDiskUsed() + 1 + 4;
}

} // namespace Du3
