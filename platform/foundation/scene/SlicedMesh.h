#pragma once

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/TriMesh.h"

namespace Du3 {

// Decides which slices of a sliced mesh a camera may see: those whose bounding sphere reaches into
// its frustum, cut at the view distance along the view direction when that is nearer than the
// camera's far distance.
class GridCulling {
public:
    // World units; the largest float (nothing culled) until set.
    void SetViewDistance(float distance) { mViewDistance = distance; }
    float GetViewDistance() const { return mViewDistance; }

private:
    float mViewDistance = Math::MAX_REAL;
};

// A large triangle mesh (terrain) cut into slices, each a run of consecutive triangles with a
// model-space bounding sphere, so that only the slices near the camera are drawn. The triangle
// queries (GetTriangleQuantity, GetTriangle) answer the visible triangles; a completely visible
// mesh answers all of them (set while the whole mesh is read, for collision).
class SlicedMesh : public TriMesh {
    DU3_DECLARE_STREAM
public:
    struct Slice {
        int32_t firstTriangle = 0;
        int32_t triangleCount = 0;
        Vector3 center;
        float radius = 0.0f;
    };

    SlicedMesh() = default;
    SlicedMesh(Vector3Array* vertices, IntArray* indices, bool generateNormals = false);

    // Groups the triangles into square cells of cellSize across x and z (by their centroids,
    // cells in increasing x, then z; triangles keep their order within a cell), reorders the
    // index array accordingly and makes one slice per cell. Everything is visible afterwards.
    void BuildSlices(float cellSize);
    int GetSliceQuantity() const { return static_cast<int>(mSlices.size()); }
    const Slice& GetSlice(int i) const { return mSlices[static_cast<size_t>(i)]; }

    GridCulling* GetCuller() { return &mCuller; }
    // Marks visible the slices the camera may see within the culler's view distance (the renderer
    // calls it before each draw with its camera).
    void UpdateVisibility(const Camera& camera);
    bool IsSliceVisible(int i) const;
    void SetCompletelyVisible(bool visible) { mCompletelyVisible = visible; }
    bool IsCompletelyVisible() const { return mCompletelyVisible; }

    int GetTriangleQuantity() const override;
    bool GetTriangle(int i, int& v0, int& v1, int& v2) const override;

    // Stream part after the TriMesh part: the slice count (4), then per slice its first triangle,
    // triangle count, centre and radius. Link refuses slices that do not cover the triangles in
    // order, each exactly once.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    void MakeAllVisible();

    std::vector<Slice> mSlices;
    GridCulling mCuller;
    bool mCompletelyVisible = false;
    std::vector<bool> mSliceVisible;
    // The visible triangles' numbers, in slice order.
    std::vector<int32_t> mVisibleTriangles;
};

} // namespace Du3
