/*
 * Turns triangle meshes into world-space terrain triangles, indexes them in a quadtree over the
 * x-z plane, and answers height and contact queries for points. AddTriMesh runs before BuildTree.
 * The build squares the recorded bounds and inserts each triangle into every quadrant it overlaps,
 * down to mTreeDepth. It fits a plane to each new leaf and fills empty quadrants with empty
 * leaves. Queries descend from mpRoot to one leaf, then test that leaf's triangles in order or use
 * its fitted plane. Nodes live in two block pools that a rebuild releases, so node pointers,
 * including a cursor's leaf, last only until the next BuildTree.
 */
#include "game/physics/HeightMapP2.h"

#include "game/physics/PhysicsLog.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Height of the triangle's plane at (x, z).
float PlaneHeight(const Vector3& normal, float d, float x, float z)
{
    // Solves normal . p = d for y. AddTriMesh keeps only triangles whose x-z edge matrix has a
    // non-zero inverse, and that determinant is the negated y of e1 x e2, so normal.y is not zero
    // here.
    return (d - normal.x * x - normal.z * z) / normal.y;
}

// Whether segments p0-p1 and q0-q1 (in x-z) cross, both parameters in [0, 1].
bool SegmentsCross(float p0x, float p0z, float p1x, float p1z, float q0x, float q0z, float q1x, float q1z)
{
    float rx = p1x - p0x, rz = p1z - p0z;
    float sx = q1x - q0x, sz = q1z - q0z;
    // The 2D cross product of the two directions is zero when they are parallel, and parallel
    // segments count as not crossing even when they overlap on one line.
    float denominator = rx * sz - rz * sx;
    if (denominator == 0.0f)
        return false;
    float wx = q0x - p0x, wz = q0z - p0z;
    // t places the crossing along p and u along q. For example, p (0,0)-(2,0) and q (1,-1)-(1,1)
    // give denominator 4, t = 0.5 and u = 0.5, which is the point (1, 0).
    float t = (wx * sz - wz * sx) / denominator;
    float u = (wx * rz - wz * rx) / denominator;
    // Endpoints are included, so segments that only touch count as crossing.
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

}  // namespace

template <class Node>
Node* HeightMapP2::NodePool<Node>::Create()
{
    // mUsedInLast starts at kBlockSize, so the first Create allocates a block. Each block is its
    // own array that never moves, so node pointers stay valid as blocks are added, and make_unique
    // gives each node its struct's default member values.
    if (mUsedInLast == kBlockSize) {
        mBlocks.push_back(std::make_unique<Node[]>(kBlockSize));
        mUsedInLast = 0;
    }
    return &mBlocks.back()[mUsedInLast++];
}

template <class Node>
void HeightMapP2::NodePool<Node>::Release()
{
    // Frees every node at once, after which mpRoot and any cursor's leaf no longer point to live
    // nodes; this is why BuildTree clears mpRoot first.
    mBlocks.clear();
    // A full count makes the next Create start a fresh block.
    mUsedInLast = kBlockSize;
}

HeightMapP2::HeightMapP2() = default;
HeightMapP2::~HeightMapP2() = default;

void HeightMapP2::AddTriMesh(const TriMeshViewP2& mesh)
{
    // A mesh with a null array or with no vertices or triangles adds nothing and logs nothing.
    if (!mesh.vertices || !mesh.indices || mesh.vertexCount <= 0 || mesh.triangleCount <= 0)
        return;
    int skipped = 0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        // Triangles are consecutive index triples; the size_t cast keeps 3 * t from overflowing
        // int.
        const int* triple = mesh.indices + 3 * static_cast<size_t>(t);
        Vector3 corner[3];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
            // An index outside [0, vertexCount) rejects the whole triangle before that vertex is
            // read.
            if (triple[k] < 0 || triple[k] >= mesh.vertexCount) {
                valid = false;
                break;
            }
            // Each vertex is scaled, then rotated, then translated.
            corner[k] = mesh.rotation * (mesh.vertices[triple[k]] * mesh.scale) + mesh.translation;
            valid = corner[k].IsFinite();
        }
        if (!valid) {
            ++skipped;
            continue;
        }

        HeightMapTriangleP2 triangle;
        for (int k = 0; k < 3; ++k) {
            // Corners are copied per triangle and never shared, so each triangle owns three
            // consecutive entries of mVertices. Vertices and map bounds are recorded before the
            // vertical test below, so a dropped triangle still widens mBoundsMin and mBoundsMax.
            triangle.vertexIndex[k] = static_cast<int>(mVertices.size());
            mVertices.push_back(corner[k]);
            for (int axis = 0; axis < 3; ++axis) {
                mBoundsMin[axis] = std::min(mBoundsMin[axis], corner[k][axis]);
                mBoundsMax[axis] = std::max(mBoundsMax[axis], corner[k][axis]);
            }
        }
        Vector3 e1 = corner[1] - corner[0];
        Vector3 e2 = corner[2] - corner[0];
        // IsInTriangle uses this inverse to turn an x-z offset from corner 0 into (u, v).
        triangle.inverseEdgeMatrix = Matrix2(e1.x, e2.x, e1.z, e2.z).Inverse();
        // A triangle that is vertical or degenerate seen from above cannot stand under a point.
        if (triangle.inverseEdgeMatrix == Matrix2::Zero())
            continue;
        triangle.normal = (corner[0] - corner[1]).Cross(corner[0] - corner[2]);
        triangle.normal.Normalize();
        triangle.boxMin = triangle.boxMax = corner[0];
        for (int k = 1; k < 3; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                triangle.boxMin[axis] = std::min(triangle.boxMin[axis], corner[k][axis]);
                triangle.boxMax[axis] = std::max(triangle.boxMax[axis], corner[k][axis]);
            }
        }
        triangle.feature = 0;
        // Counts only triangles that reach mTriangles; skipped and dropped ones are not counted.
        ++mTriangleCount;
        mTriangles.push_back(triangle);
    }
    // Triangles dropped as vertical are not included in this count.
    if (skipped > 0)
        LogWarning(PhysicsLog(), "height map: %d malformed triangles skipped", skipped);
}

bool HeightMapP2::IsInTriangle(const HeightMapTriangleP2& triangle, float x, float z) const
{
    const Vector3& t0 = GetVertex(triangle, 0);
    // For example, corners (0,0,0), (1,0,0) and (0,0,1) give an identity inverse. Then (0.25,
    // 0.25) maps to uv (0.25, 0.25), whose sum of 0.5 is inside, while (0.75, 0.75) sums to 1.5
    // and is outside.
    Vector2 uv = triangle.inverseEdgeMatrix * Vector2(x - t0.x, z - t0.z);
    return uv.x >= 0.0f && uv.y >= 0.0f && uv.x <= 1.0f && uv.y <= 1.0f && uv.x + uv.y <= 1.0f;
}

bool HeightMapP2::Overlaps(const HeightMapTriangleP2& triangle, const Square& s) const
{
    // A cheap reject on the triangle's x-z box. Every test below includes the border, so a
    // triangle that only touches a quadrant's edge overlaps the quadrants on both sides.
    if (triangle.boxMax.x < s.minX || triangle.boxMin.x > s.maxX || triangle.boxMax.z < s.minZ
        || triangle.boxMin.z > s.maxZ)
        return false;
    for (int k = 0; k < 3; ++k) {
        const Vector3& v = GetVertex(triangle, k);
        if (v.x >= s.minX && v.x <= s.maxX && v.z >= s.minZ && v.z <= s.maxZ)
            return true;
    }
    // Corner index bit 0 means maxX and bit 1 means maxZ, the same bits as the child indices.
    const float cornerX[4] = {s.minX, s.maxX, s.minX, s.maxX};
    const float cornerZ[4] = {s.minZ, s.minZ, s.maxZ, s.maxZ};
    for (int c = 0; c < 4; ++c) {
        if (IsInTriangle(triangle, cornerX[c], cornerZ[c]))
            return true;
    }
    // The square's sides as corner index pairs.
    static const int sides[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    // Catches a triangle that crosses the square while neither has a corner inside the other.
    for (int k = 0; k < 3; ++k) {
        const Vector3& a = GetVertex(triangle, k);
        const Vector3& b = GetVertex(triangle, (k + 1) % 3);
        for (const auto& side : sides) {
            if (SegmentsCross(a.x, a.z, b.x, b.z, cornerX[side[0]], cornerZ[side[0]], cornerX[side[1]],
                              cornerZ[side[1]]))
                return true;
        }
    }
    return false;
}

HeightMapLeafP2* HeightMapP2::CreateLeaf(HeightMapInnerNodeP2* parent)
{
    HeightMapLeafP2* leaf = mLeafPool.Create();
    // A leaf made without triangles, as CompleteTree makes them, keeps the default d of -MAX_REAL
    // and maxHeight of -MAX_REAL, which height queries turn into a height far below any point.
    leaf->isLeaf = true;
    leaf->parent = parent;
    ++mLeafCount;
    return leaf;
}

void HeightMapP2::FitLeafPlane(HeightMapLeafP2* leaf, const Square& s)
{
    // The sample points of the leaf's triangles over its square: vertices inside it, crossings of
    // the edges with the lines of its sides, and its corners inside a triangle.
    auto forEachSample = [&](auto visit) {
        // These are the full lines of the square's sides: edge crossings are not clipped to the
        // square, so a sample can lie outside it.
        const float lineX[2] = {s.minX, s.maxX};
        const float lineZ[2] = {s.minZ, s.maxZ};
        for (int index : leaf->triangles) {
            const HeightMapTriangleP2& triangle = mTriangles[static_cast<size_t>(index)];
            for (int k = 0; k < 3; ++k) {
                const Vector3& v = GetVertex(triangle, k);
                if (v.x >= s.minX && v.x <= s.maxX && v.z >= s.minZ && v.z <= s.maxZ)
                    visit(v);
            }
            for (int k = 0; k < 3; ++k) {
                const Vector3& a = GetVertex(triangle, k);
                const Vector3& b = GetVertex(triangle, (k + 1) % 3);
                Vector3 e = b - a;
                for (float c : lineX) {
                    if (Math::FAbs(e.x) > 0.00001f) {
                        float t = (c - a.x) / e.x;
                        // The test is strictly between the endpoints, since endpoints inside the
                        // square are already visited as vertices; edges almost parallel to the
                        // line are skipped.
                        if (t > 0.0f && t < 1.0f)
                            visit(a + e * t);
                    }
                }
                for (float c : lineZ) {
                    if (Math::FAbs(e.z) > 0.00001f) {
                        float t = (c - a.z) / e.z;
                        if (t > 0.0f && t < 1.0f)
                            visit(a + e * t);
                    }
                }
            }
            float triangleD = triangle.normal.Dot(GetVertex(triangle, 0));
            for (float cx : lineX) {
                for (float cz : lineZ) {
                    // A square corner inside the triangle is lifted onto that triangle's plane.
                    if (IsInTriangle(triangle, cx, cz))
                        visit(Vector3(cx, PlaneHeight(triangle.normal, triangleD, cx, cz), cz));
                }
            }
        }
    };

    // Runs only from Insert when a leaf is created with its first triangle, so later triangles
    // added to the leaf change neither the plane nor maxHeight.
    float bestMagnitude = Math::MAX_REAL;
    bool chosen = false;
    // Tries each triangle's own plane and keeps the one whose worst deviation over all samples is
    // smallest in magnitude; on a tie the earlier triangle stays. error keeps its sign, and
    // negative means the worst sample lies on the side the normal points away from.
    for (int index : leaf->triangles) {
        const HeightMapTriangleP2& triangle = mTriangles[static_cast<size_t>(index)];
        Vector3 n = triangle.normal;
        float d = n.Dot(GetVertex(triangle, 0));
        float error = 0.0f;
        forEachSample([&](const Vector3& sample) {
            float value = n.Dot(sample) - d;
            if (Math::FAbs(value) > Math::FAbs(error))
                error = value;
        });
        if (!chosen || Math::FAbs(error) < bestMagnitude) {
            chosen = true;
            bestMagnitude = Math::FAbs(error);
            leaf->normal = n;
            leaf->d = d;
            leaf->error = error;
            leaf->feature = triangle.feature;
        }
    }
    // With no samples, maxHeight stays -MAX_REAL.
    float maxHeight = -Math::MAX_REAL;
    forEachSample([&](const Vector3& sample) { maxHeight = std::max(maxHeight, sample.y); });
    leaf->maxHeight = maxHeight;
}

void HeightMapP2::Insert(HeightMapInnerNodeP2* node, int triangle, const Square& s, int depth)
{
    const HeightMapTriangleP2& record = mTriangles[static_cast<size_t>(triangle)];
    // Bit 0 of q picks the upper x half of s and bit 1 the upper z half, split at this node's
    // centre as Descend splits.
    for (int q = 0; q < 4; ++q) {
        Square quadrant;
        quadrant.minX = (q & 1) ? node->centre.x : s.minX;
        quadrant.maxX = (q & 1) ? s.maxX : node->centre.x;
        quadrant.minZ = (q & 2) ? node->centre.z : s.minZ;
        quadrant.maxZ = (q & 2) ? s.maxZ : node->centre.z;
        if (!Overlaps(record, quadrant))
            continue;
        // This is a reference to the parent's slot, so assigning child stores the new node in the
        // parent.
        HeightMapNodeP2*& child = node->children[q];
        if (!child) {
            // Inner nodes are made while depth < mTreeDepth. With depth 8, inner nodes run from
            // the root at depth 0 down to depth 8, and their children are leaves 1/512 of the
            // side, so a 512 m map gets 1 m leaves.
            if (depth < mTreeDepth) {
                HeightMapInnerNodeP2* inner = mInnerPool.Create();
                inner->parent = node;
                inner->centre = Vector3((quadrant.minX + quadrant.maxX) * 0.5f, node->centre.y,
                                        (quadrant.minZ + quadrant.maxZ) * 0.5f);
                child = inner;
                Insert(inner, triangle, quadrant, depth + 1);
            } else {
                HeightMapLeafP2* leaf = CreateLeaf(node);
                child = leaf;
                leaf->feature = record.feature;
                leaf->triangles.push_back(triangle);
                FitLeafPlane(leaf, quadrant);
                // These sums feed only the progress log in BuildTree.
                mLeafTriangleEntries += 1.0;
                mLeafErrorSum += Math::FAbs(leaf->error);
            }
        } else if (!child->isLeaf) {
            Insert(static_cast<HeightMapInnerNodeP2*>(child), triangle, quadrant, depth + 1);
        } else {
            // An existing leaf only gains the triangle; its plane, error and maxHeight stay as
            // first fitted.
            static_cast<HeightMapLeafP2*>(child)->triangles.push_back(triangle);
            mLeafTriangleEntries += 1.0;
        }
    }
}

void HeightMapP2::CompleteTree(HeightMapInnerNodeP2* node)
{
    // Fills every empty slot, which Descend relies on because it follows children without a null
    // test. Leaves filled here can sit at any level no triangle reached, so leaf sizes differ.
    for (HeightMapNodeP2*& child : node->children) {
        if (!child)
            child = CreateLeaf(node);
        else if (!child->isLeaf)
            CompleteTree(static_cast<HeightMapInnerNodeP2*>(child));
        // Each child is completed before its height is read, so an inner node ends with the
        // largest maxHeight beneath it.
        node->maxHeight = std::max(node->maxHeight, child->maxHeight);
    }
}

void HeightMapP2::BuildTree()
{
    // A second build starts over, so no triangle is inserted twice.
    mpRoot = nullptr;
    mLeafPool.Release();
    mInnerPool.Release();
    mLeafCount = 0;
    mLeafTriangleEntries = 0.0;
    mLeafErrorSum = 0.0;
    // Without triangles mpRoot stays null, and queries give their no-terrain answers.
    if (mTriangles.empty())
        return;

    // Widens the shorter axis about its centre so the root and every quadrant are square. For
    // example, x in [0, 100] and z in [0, 40] give hx 50 and hz 20, so z becomes [-30, 70]. The
    // bounds stay changed afterwards.
    float hx = (mBoundsMax.x - mBoundsMin.x) / 2.0f;
    float hz = (mBoundsMax.z - mBoundsMin.z) / 2.0f;
    if (hx < hz) {
        float cx = (mBoundsMin.x + mBoundsMax.x) / 2.0f;
        mBoundsMin.x = cx - hz;
        mBoundsMax.x = cx + hz;
    } else if (hz < hx) {
        float cz = (mBoundsMin.z + mBoundsMax.z) / 2.0f;
        mBoundsMin.z = cz - hx;
        mBoundsMax.z = cz + hx;
    }

    mpRoot = mInnerPool.Create();
    mpRoot->centre = (mBoundsMin + mBoundsMax) * 0.5f;
    Square square{mBoundsMin.x, mBoundsMax.x, mBoundsMin.z, mBoundsMax.z};
    unsigned count = static_cast<unsigned>(mTriangles.size());
    for (unsigned i = 0; i < count; ++i) {
        // Logs before every thousandth insertion; the divisor is at least 1, so the averages are
        // defined before any leaf exists.
        if (i % 1000 == 0) {
            double leaves = mLeafCount > 0 ? mLeafCount : 1;
            LogInfo(PhysicsLog(), "%u/%u leaves: %u avgtriangles: %f avgerror %f", i, count,
                    static_cast<unsigned>(mLeafCount), mLeafTriangleEntries / leaves, mLeafErrorSum / leaves);
        }
        Insert(mpRoot, static_cast<int>(i), square, 0);
    }
    // Runs after all insertions: it fills the gaps they left and gathers the heights.
    CompleteTree(mpRoot);
}

const HeightMapLeafP2* HeightMapP2::Descend(float x, float z, Vector3* min, Vector3* max) const
{
    if (!mpRoot)
        return nullptr;
    const HeightMapNodeP2* node = mpRoot;
    while (!node->isLeaf) {
        const auto* inner = static_cast<const HeightMapInnerNodeP2*>(node);
        // A coordinate equal to the centre, or NaN, takes the lower child. A NaN point therefore
        // ends in the leaf at the lowest x and z.
        int q = (z > inner->centre.z ? 2 : 0) + (x > inner->centre.x ? 1 : 0);
        // When both are given, min and max shrink in place to the chosen child's bounds in x and
        // z.
        if (min && max) {
            if (q & 1)
                min->x = inner->centre.x;
            else
                max->x = inner->centre.x;
            if (q & 2)
                min->z = inner->centre.z;
            else
                max->z = inner->centre.z;
        }
        node = inner->children[q];
    }
    return static_cast<const HeightMapLeafP2*>(node);
}

const HeightMapLeafP2* HeightMapP2::FindLeaf(float x, float z) const
{
    return Descend(x, z, nullptr, nullptr);
}

bool HeightMapP2::ContactInLeaf(const HeightMapLeafP2* leaf, const Vector3& p, SurfaceContactP2& result) const
{
    // Only hit is reset; the other fields keep earlier values when no triangle lies under the
    // point.
    result.hit = false;
    if (!leaf)
        return false;
    // The first triangle containing the point decides, even when the point is above it and a later
    // triangle would report a hit.
    for (int index : leaf->triangles) {
        const HeightMapTriangleP2& triangle = mTriangles[static_cast<size_t>(index)];
        if (!IsInTriangle(triangle, p.x, p.z))
            continue;
        result.normal = triangle.normal;
        result.feature = triangle.feature;
        // For example, normal (0, 1, 0) with corner 0 at height 2 and p at height 1.5 gives depth
        // 0.5 and a hit.
        result.depth = triangle.normal.Dot(GetVertex(triangle, 0) - p);
        result.hit = result.depth > 0.0f;
        result.point = p;
        return result.hit;
    }
    return false;
}

bool HeightMapP2::GetContact(const Vector3& p, SurfaceContactP2& result) const
{
    return ContactInLeaf(Descend(p.x, p.z, nullptr, nullptr), p, result);
}

bool HeightMapP2::GetContact(const Vector3& p, SurfaceContactP2& result, HeightMapCursorP2& cursor) const
{
    // The descent sends a coordinate equal to a centre to the lower child, so a leaf is reached
    // by exactly the points with min < coordinate <= max, where min and max are the centres that
    // bound it (infinite at the map's border). NaN fails the test and descends.
    if (!(cursor.leaf && p.x > cursor.minX && p.x <= cursor.maxX && p.z > cursor.minZ && p.z <= cursor.maxZ)) {
        const float infinity = std::numeric_limits<float>::infinity();
        Vector3 min(-infinity, 0.0f, -infinity), max(infinity, 0.0f, infinity);
        // Without a tree the leaf stays null, so each later call descends again and reports no
        // contact.
        cursor.leaf = Descend(p.x, p.z, &min, &max);
        cursor.minX = min.x;
        cursor.maxX = max.x;
        cursor.minZ = min.z;
        cursor.maxZ = max.z;
    }
    return ContactInLeaf(cursor.leaf, p, result);
}

float HeightMapP2::HeightAt(const Vector3& p, bool exact, Vector3& normal, int& feature) const
{
    const HeightMapLeafP2* leaf = Descend(p.x, p.z, nullptr, nullptr);
    if (exact) {
        if (leaf) {
            for (int index : leaf->triangles) {
                const HeightMapTriangleP2& triangle = mTriangles[static_cast<size_t>(index)];
                if (!IsInTriangle(triangle, p.x, p.z))
                    continue;
                normal = triangle.normal;
                feature = triangle.feature;
                // This equals the plane's height at (x, z): the p.y terms cancel, because (d - n .
                // p) / n.y equals the plane height minus p.y.
                return p.y + (triangle.normal.Dot(GetVertex(triangle, 0)) - triangle.normal.Dot(p)) / triangle.normal.y;
            }
        }
        // Callers read the normal and feature even on a miss: give them defined values.
        normal = Vector3::UnitY();
        feature = 0;
        return 0.0f;
    }
    // Without a tree, a default leaf answers: its d of -MAX_REAL gives a height near -MAX_REAL,
    // the same as an empty leaf from CompleteTree.
    if (!leaf) {
        HeightMapLeafP2 empty;
        normal = empty.normal;
        feature = empty.feature;
        return p.y + (empty.d - empty.normal.Dot(p)) / empty.normal.y;
    }
    normal = leaf->normal;
    feature = leaf->feature;
    return p.y + (leaf->d - leaf->normal.Dot(p)) / leaf->normal.y;
}

float HeightMapP2::GetHeight(float x, float z, bool exact, Vector3& normal, int& feature) const
{
    return HeightAt(Vector3(x, 0.0f, z), exact, normal, feature);
}

float HeightMapP2::GetHeight(const Vector3& point, Vector3& normal, int& feature) const
{
    // The engine query always uses the leaf plane and never the exact triangle.
    return HeightAt(point, false, normal, feature);
}

void HeightMapP2::GetLeafBox(float x, float z, Vector3& min, Vector3& max) const
{
    // Starts from the map's squared bounds so Descend can shrink them to the leaf's square;
    // without a tree they come back unchanged.
    min = mBoundsMin;
    max = mBoundsMax;
    const HeightMapLeafP2* leaf = Descend(x, z, &min, &max);
    if (!leaf)
        return;
    Vector3 centre = (min + max) * 0.5f;
    // The plane's height at the square's centre; centre.y cancels out.
    float y = centre.y + (leaf->d - leaf->normal.Dot(centre)) / leaf->normal.y;
    min.y = y;
    max.y = y;
}
