/*
 * Implements a triangle mesh over a shared index array: triangle queries, area-weighted vertex
 * normals and streaming. Subclasses can override GetTriangleQuantity and GetTriangle to expose a
 * subset of triangles, and GetModelTriangle and GenerateNormals read through those overrides. Link
 * checks the indices against the vertex count so that the lookups that follow stay in range.
 */
#include "platform/foundation/scene/TriMesh.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(TriMesh, "TriMesh", Geometry)

TriMesh::TriMesh(Vector3Array* vertices, IntArray* indices, bool generateNormals, bool)
    : Geometry(vertices, nullptr), mspIndices(indices), mGenerateNormals(generateNormals)
{
    // The normals array starts null here, so GenerateNormals creates its own.
    if (mGenerateNormals)
        GenerateNormals();
}

int TriMesh::GetTriangleQuantity() const
{
    // No index array means no triangles. A count not divisible by 3 drops the leftover indices.
    return mspIndices ? mspIndices->GetQuantity() / 3 : 0;
}

bool TriMesh::GetTriangle(int i, int& v0, int& v1, int& v2) const
{
    // The index array's own count: a sliced mesh answers fewer (its visible) triangles and maps
    // them onto any of these.
    if (i < 0 || i >= TriMesh::GetTriangleQuantity())
        return false;
    const std::vector<int32_t>& indices = mspIndices->GetData();
    size_t first = 3 * static_cast<size_t>(i);
    // The index array holds triples: triangle i uses entries 3i, 3i+1 and 3i+2, e.g. triangle 2
    // uses 6, 7 and 8.
    v0 = indices[first];
    v1 = indices[first + 1];
    v2 = indices[first + 2];
    return true;
}

bool TriMesh::GetModelTriangle(int i, Vector3& p0, Vector3& p1, Vector3& p2) const
{
    int v0 = 0;
    int v1 = 0;
    int v2 = 0;
    int count = GetVertexQuantity();
    // Each index is checked against the vertex count as well, since the arrays can be replaced
    // after Link.
    if (!GetTriangle(i, v0, v1, v2) || v0 < 0 || v1 < 0 || v2 < 0 || v0 >= count || v1 >= count || v2 >= count)
        return false;
    const std::vector<Vector3>& vertices = mspVertices->GetData();
    p0 = vertices[static_cast<size_t>(v0)];
    p1 = vertices[static_cast<size_t>(v1)];
    p2 = vertices[static_cast<size_t>(v2)];
    return true;
}

void TriMesh::UpdateMS(bool updateNormals)
{
    Geometry::UpdateMS(updateNormals);
    if (updateNormals && mGenerateNormals)
        GenerateNormals();
}

void TriMesh::GenerateNormals()
{
    int count = GetVertexQuantity();
    // A fresh array is made when none exists or it is the vertex array, so writing normals never
    // overwrites positions.
    if (!mspNormals || mspNormals == mspVertices)
        mspNormals = new Vector3Array;
    std::vector<Vector3>& normals = mspNormals->GetData();
    // Every normal starts at zero so sums from earlier runs do not carry over.
    normals.assign(static_cast<size_t>(count), Vector3());
    for (int i = 0; i < GetTriangleQuantity(); ++i) {
        Vector3 p0;
        Vector3 p1;
        Vector3 p2;
        int v0 = 0;
        int v1 = 0;
        int v2 = 0;
        // Triangles whose indices fall outside the vertices are skipped and add nothing.
        if (!GetModelTriangle(i, p0, p1, p2) || !GetTriangle(i, v0, v1, v2))
            continue;
        // The cross product's length is twice the area: larger faces weigh more.
        Vector3 face = (p1 - p0).Cross(p2 - p0);
        normals[static_cast<size_t>(v0)] += face;
        normals[static_cast<size_t>(v1)] += face;
        normals[static_cast<size_t>(v2)] += face;
    }
    for (Vector3& normal : normals)
        normal.Normalize();
}

bool TriMesh::Load(Stream& stream, StreamLink* link)
{
    Geometry::Load(stream, link);
    stream.ReadLink(link);
    stream.Read(mGenerateNormals);
    return stream.IsOK();
}

bool TriMesh::Link(Stream& stream, StreamLink* link)
{
    if (!Geometry::Link(stream, link) || !stream.ResolveLink(link, mspIndices))
        return false;
    // A mesh without an index array is accepted with zero triangles.
    if (!mspIndices)
        return true;
    if (mspIndices->GetQuantity() % 3 != 0)
        return stream.Fail("index count is not a multiple of 3");
    // Runs after Geometry::Link, so the vertices the indices are checked against are already
    // resolved.
    int count = GetVertexQuantity();
    for (int32_t index : mspIndices->GetData()) {
        if (index < 0 || index >= count)
            return stream.Fail("triangle index outside the vertices");
    }
    return true;
}

bool TriMesh::Register(Stream& stream) const
{
    if (!Geometry::Register(stream))
        return false;
    if (mspIndices)
        mspIndices->Register(stream);
    return true;
}

bool TriMesh::Save(Stream& stream) const
{
    Geometry::Save(stream);
    stream.WriteLink(mspIndices);
    stream.Write(mGenerateNormals);
    return stream.IsOK();
}

std::unique_ptr<StringTree> TriMesh::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Geometry::SaveStrings());
    tree->Append(String("triangles = " + std::to_string(GetTriangleQuantity())));
    return tree;
}

int TriMesh::GetMemoryUsed() const
{
    return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(TriMesh) - sizeof(Geometry));
}

int TriMesh::GetDiskUsed() const
{
    // The 4-byte index link plus the one-byte normal generation flag.
    return Geometry::GetDiskUsed() + 4 + 1;
}

} // namespace Du3
