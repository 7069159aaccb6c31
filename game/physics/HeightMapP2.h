#pragma once

#include "game/physics/SurfaceContactP2.h"
#include "game/physics/TriMeshViewP2.h"
#include "platform/engine/HeightFieldP.h"
#include "platform/foundation/math/Matrix2.h"

#include <memory>
#include <vector>

// One terrain triangle of a height map.
struct HeightMapTriangleP2 {
    // Indices of its vertices in the map's vertex list.
    int vertexIndex[3] = {0, 0, 0};
    int feature = 0;
    // Inverse of the matrix with columns (t1 - t0) and (t2 - t0) in x and z: maps a point's x-z
    // offset from t0 to the triangle's (u, v) coordinates.
    Matrix2 inverseEdgeMatrix;
    // Unit normal (t1 - t0) x (t2 - t0): upward when the vertices run counter-clockwise seen
    // from above.
    Vector3 normal;
    Vector3 boxMin;
    Vector3 boxMax;
};

// A node of the height map's quadtree: an inner node or a leaf.
struct HeightMapNodeP2 {
    bool isLeaf = false;
    float maxHeight = -Math::MAX_REAL;
    struct HeightMapInnerNodeP2* parent = nullptr;
};

// Child index bit 0: x above the centre; bit 1: z above the centre.
struct HeightMapInnerNodeP2 : HeightMapNodeP2 {
    Vector3 centre;
    HeightMapNodeP2* children[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The triangles over a leaf square and the plane that best fits them there (normal . p = d).
struct HeightMapLeafP2 : HeightMapNodeP2 {
    std::vector<int> triangles;
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float d = -Math::MAX_REAL;
    float error = 0.0f;
    int feature = 0;
};

// The leaf a query last reached and the region of points that reach it, so that the next query
// of a nearby point skips the descent (the result is the same as with a descent).
struct HeightMapCursorP2 {
    const struct HeightMapLeafP2* leaf = nullptr;
    // Points with min < coordinate <= max on x and z reach the leaf.
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
};

// The track's terrain: world-space triangles under a quadtree of depth 8 (leaves 1/512 of the
// map's side) that answers which triangle lies under a point and how deep below it the point is.
class HeightMapP2 : public HeightFieldP {
public:
    HeightMapP2();
    ~HeightMapP2() override;
    HeightMapP2(const HeightMapP2&) = delete;
    HeightMapP2& operator=(const HeightMapP2&) = delete;

    // The leaf plane's height at the point's x and z (the engine's height-field query).
    float GetHeight(const Vector3& point, Vector3& normal, int& feature) const override;

    // Appends the mesh's triangles in world coordinates. Triangles vertical or degenerate seen
    // from above are dropped; index triples outside the vertex array and non-finite vertices are
    // skipped (logged once per mesh).
    void AddTriMesh(const TriMeshViewP2& mesh);
    // Builds the quadtree over every triangle added so far (again from scratch when called
    // again). Without triangles there is no tree and the map answers "no terrain".
    void BuildTree();
    // The terrain contact of a point: the first triangle of its leaf under the point in x-z; hit
    // when the point lies below that triangle's plane. False without a triangle or hit.
    bool GetContact(const Vector3& point, SurfaceContactP2& result) const;
    // The same, starting from the leaf the cursor remembers when the point lies in its region.
    bool GetContact(const Vector3& point, SurfaceContactP2& result, HeightMapCursorP2& cursor) const;
    // Height of the terrain at (x, z): exact, of the first triangle of the leaf under it (0 with
    // normal (0, 1, 0) and feature 0 when there is none); otherwise of the leaf's plane.
    float GetHeight(float x, float z, bool exact, Vector3& normal, int& feature) const;
    // The square of the leaf containing (x, z); y of both is the leaf-plane height at its centre.
    void GetLeafBox(float x, float z, Vector3& min, Vector3& max) const;
    // The leaf containing (x, z); null before the tree is built.
    const HeightMapLeafP2* FindLeaf(float x, float z) const;

    // Whether (x, z) lies in the triangle (borders included).
    bool IsInTriangle(const HeightMapTriangleP2& triangle, float x, float z) const;
    const Vector3& GetVertex(const HeightMapTriangleP2& triangle, int corner) const
    {
        return mVertices[static_cast<size_t>(triangle.vertexIndex[corner])];
    }
    int GetLeafCount() const { return mLeafCount; }
    // The depth of the inner nodes below the root (0 to kTreeDepth, which tracks use; leaves
    // 1/2^(depth + 1) of the map's side); for the next BuildTree. A shallower tree serves the
    // fuzz target, which would otherwise fill 262,144 leaves for one large triangle.
    void SetTreeDepth(int depth) { mTreeDepth = depth < 0 ? 0 : depth > kTreeDepth ? kTreeDepth : depth; }

    std::vector<Vector3> mVertices;
    static constexpr int kTreeDepth = 8;
    unsigned mTriangleCount = 0;
    Vector3 mBoundsMax{-Math::MAX_REAL, -Math::MAX_REAL, -Math::MAX_REAL};
    Vector3 mBoundsMin{Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL};
    HeightMapInnerNodeP2* mpRoot = nullptr;
    std::vector<HeightMapTriangleP2> mTriangles;

private:
    struct Square {
        float minX, maxX, minZ, maxZ;
    };
    template <class Node>
    class NodePool {
    public:
        Node* Create();
        void Release();

    private:
        static constexpr int kBlockSize = 1000;
        std::vector<std::unique_ptr<Node[]>> mBlocks;
        int mUsedInLast = kBlockSize;
    };

    void Insert(HeightMapInnerNodeP2* node, int triangle, const Square& square, int depth);
    HeightMapLeafP2* CreateLeaf(HeightMapInnerNodeP2* parent);
    void FitLeafPlane(HeightMapLeafP2* leaf, const Square& square);
    bool Overlaps(const HeightMapTriangleP2& triangle, const Square& square) const;
    void CompleteTree(HeightMapInnerNodeP2* node);
    float HeightAt(const Vector3& point, bool exact, Vector3& normal, int& feature) const;
    const HeightMapLeafP2* Descend(float x, float z, Vector3* min, Vector3* max) const;
    bool ContactInLeaf(const HeightMapLeafP2* leaf, const Vector3& point, SurfaceContactP2& result) const;

    NodePool<HeightMapLeafP2> mLeafPool;
    NodePool<HeightMapInnerNodeP2> mInnerPool;
    int mLeafCount = 0;
    int mTreeDepth = kTreeDepth;
    double mLeafTriangleEntries = 0.0;
    double mLeafErrorSum = 0.0;
};

// The class under which the scene set-up creates the track's height map.
class HeightMapTriMeshP2 : public HeightMapP2 {
};
