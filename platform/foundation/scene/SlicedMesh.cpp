/*
 * Implements a triangle mesh split into slices by a square grid over x and z, so that only
 * triangles in slices the camera may see are handed out. BuildSlices reorders the index array so
 * that each slice is a contiguous run of triangles, and gives each slice a bounding sphere.
 * UpdateVisibility tests those spheres in world space and rebuilds the visible triangle list,
 * which GetTriangleQuantity and GetTriangle read unless mCompletelyVisible is set. BuildSlices and
 * Link end in MakeAllVisible, so the visibility lists match the slices.
 */
#include "platform/foundation/scene/SlicedMesh.h"

#include <algorithm>
#include <cmath>

namespace Du3 {

DU3_IMPLEMENT_STREAM(SlicedMesh, "SlicedMesh", TriMesh)

SlicedMesh::SlicedMesh(Vector3Array* vertices, IntArray* indices, bool generateNormals)
    : TriMesh(vertices, indices, generateNormals)
{
    // With no slices yet, every triangle is listed as visible.
    MakeAllVisible();
}

void SlicedMesh::BuildSlices(float cellSize)
{
    struct Entry {
        int64_t cellX;
        int64_t cellZ;
        int32_t triangle;
    };
    int count = TriMesh::GetTriangleQuantity();
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Vector3 p0;
        Vector3 p1;
        Vector3 p2;
        Vector3 centroid;
        if (GetModelTriangle(i, p0, p1, p2))
            centroid = (p0 + p1 + p2) / 3.0f;
        // floor, rather than truncation, keeps negative coordinates in their own cells: with
        // cellSize 10, a centroid at x = -3 falls in cell -1, not 0. A triangle that
        // GetModelTriangle refuses keeps the default-constructed centroid.
        entries.push_back({static_cast<int64_t>(std::floor(centroid.x / cellSize)),
                           static_cast<int64_t>(std::floor(centroid.z / cellSize)), i});
    }
    // The sort is stable, so triangles in the same cell keep their original relative order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.cellX != b.cellX ? a.cellX < b.cellX : a.cellZ < b.cellZ;
    });
    const std::vector<int32_t>& old = mspIndices->GetData();
    std::vector<int32_t> indices;
    indices.reserve(old.size());
    mSlices.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        // A new slice starts wherever the cell changes; firstTriangle is the triangle's position
        // in sorted order, which is also its new index.
        if (i == 0 || entries[i].cellX != entries[i - 1].cellX || entries[i].cellZ != entries[i - 1].cellZ)
            mSlices.push_back({static_cast<int32_t>(i), 0, Vector3(), 0.0f});
        ++mSlices.back().triangleCount;
        for (int k = 0; k < 3; ++k)
            indices.push_back(old[3 * static_cast<size_t>(entries[i].triangle) + static_cast<size_t>(k)]);
    }
    // From here on, triangle t means the t-th triangle in sorted order, so the sphere pass below
    // must come after this assignment.
    mspIndices->GetData() = std::move(indices);
    // Each slice's sphere: centred on the average of its corners, out to the farthest corner.
    for (Slice& slice : mSlices) {
        Vector3 sum;
        int corners = 0;
        for (int t = slice.firstTriangle; t < slice.firstTriangle + slice.triangleCount; ++t) {
            Vector3 p[3];
            if (GetModelTriangle(t, p[0], p[1], p[2])) {
                sum += p[0] + p[1] + p[2];
                corners += 3;
            }
        }
        slice.center = corners ? sum / static_cast<float>(corners) : Vector3();
        float radiusSquared = 0.0f;
        for (int t = slice.firstTriangle; t < slice.firstTriangle + slice.triangleCount; ++t) {
            Vector3 p[3];
            if (GetModelTriangle(t, p[0], p[1], p[2])) {
                for (const Vector3& corner : p)
                    radiusSquared = std::max(radiusSquared, (corner - slice.center).SquaredLength());
            }
        }
        slice.radius = Math::Sqrt(radiusSquared);
    }
    // The slice count has changed, so the visibility lists are reset to match.
    MakeAllVisible();
}

void SlicedMesh::MakeAllVisible()
{
    mSliceVisible.assign(mSlices.size(), true);
    mVisibleTriangles.clear();
    for (int i = 0; i < TriMesh::GetTriangleQuantity(); ++i)
        mVisibleTriangles.push_back(i);
}

void SlicedMesh::UpdateVisibility(const Camera& camera)
{
    if (mSlices.empty()) {
        MakeAllVisible();
        return;
    }
    // Keeps mSliceVisible indexable when the slices changed without a reset.
    if (mSliceVisible.size() != mSlices.size())
        MakeAllVisible();
    const float distance = mCuller.GetViewDistance();
    bool changed = false;
    for (size_t i = 0; i < mSlices.size(); ++i) {
        const Slice& slice = mSlices[i];
        // The slice sphere is carried into world space: its centre through mWorld, and its radius
        // scaled by mWorld's scale.
        const Sphere bound(mWorld.ApplyForward(slice.center), slice.radius * mWorld.GetScale());
        const bool visible = camera.MaySee(bound, distance);
        changed |= visible != mSliceVisible[i];
        mSliceVisible[i] = visible;
    }
    // A camera that moves a little keeps the same slices most of the time.
    if (!changed)
        return;
    // Rebuilt in slice order, so the visible triangle numbers stay ascending.
    mVisibleTriangles.clear();
    for (size_t i = 0; i < mSlices.size(); ++i) {
        if (mSliceVisible[i]) {
            for (int32_t t = 0; t < mSlices[i].triangleCount; ++t)
                mVisibleTriangles.push_back(mSlices[i].firstTriangle + t);
        }
    }
}

bool SlicedMesh::IsSliceVisible(int i) const
{
    return mCompletelyVisible || (i >= 0 && static_cast<size_t>(i) < mSliceVisible.size() && mSliceVisible[static_cast<size_t>(i)]);
}

int SlicedMesh::GetTriangleQuantity() const
{
    // When mCompletelyVisible is set, the slices are ignored and every triangle counts.
    return mCompletelyVisible ? TriMesh::GetTriangleQuantity() : static_cast<int>(mVisibleTriangles.size());
}

bool SlicedMesh::GetTriangle(int i, int& v0, int& v1, int& v2) const
{
    if (mCompletelyVisible)
        return TriMesh::GetTriangle(i, v0, v1, v2);
    if (i < 0 || static_cast<size_t>(i) >= mVisibleTriangles.size())
        return false;
    // Position i in the visible list maps to the mesh's own triangle number.
    return TriMesh::GetTriangle(mVisibleTriangles[static_cast<size_t>(i)], v0, v1, v2);
}

bool SlicedMesh::Load(Stream& stream, StreamLink* link)
{
    TriMesh::Load(stream, link);
    int32_t count = 0;
    // Each slice takes 4 + 4 + a vector + 4 bytes on disk.
    if (!stream.ReadCount(count, 4 + 4 + Stream::VECTOR3_SIZE + 4))
        return false;
    mSlices.resize(static_cast<size_t>(count));
    for (Slice& slice : mSlices) {
        stream.Read(slice.firstTriangle);
        stream.Read(slice.triangleCount);
        stream.Read(slice.center);
        stream.Read(slice.radius);
    }
    return stream.IsOK();
}

bool SlicedMesh::Link(Stream& stream, StreamLink* link)
{
    if (!TriMesh::Link(stream, link))
        return false;
    int32_t next = 0;
    for (const Slice& slice : mSlices) {
        // Slices must run back to back from triangle 0: with 10 triangles, (0, 4) then (4, 6)
        // pass, while (0, 4) then (5, 5) fails. Comparing against the triangles left avoids
        // overflowing next + triangleCount.
        if (slice.firstTriangle != next || slice.triangleCount < 0 ||
            slice.triangleCount > TriMesh::GetTriangleQuantity() - next)
            return stream.Fail("slices do not cover the triangles");
        next += slice.triangleCount;
    }
    // A mesh with no slices passes this check.
    if (!mSlices.empty() && next != TriMesh::GetTriangleQuantity())
        return stream.Fail("slices do not cover the triangles");
    // Sizes the visibility lists to the loaded slices.
    MakeAllVisible();
    return true;
}

bool SlicedMesh::Save(Stream& stream) const
{
    TriMesh::Save(stream);
    stream.Write(static_cast<int32_t>(mSlices.size()));
    for (const Slice& slice : mSlices) {
        stream.Write(slice.firstTriangle);
        stream.Write(slice.triangleCount);
        stream.Write(slice.center);
        stream.Write(slice.radius);
    }
    return stream.IsOK();
}

int SlicedMesh::GetDiskUsed() const
{
    // The slice count plus the same per-slice size that Load reads.
    return TriMesh::GetDiskUsed() + 4 + static_cast<int>(mSlices.size()) * (4 + 4 + Stream::VECTOR3_SIZE + 4);
}

} // namespace Du3
