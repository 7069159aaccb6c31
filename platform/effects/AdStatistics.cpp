/*
 * Measures on-screen exposure of ad rectangles. Update clears this frame's size per ad, builds a
 * View from the camera's frustum and walks the scene from the root, carrying down the texturing
 * effect each subtree inherits. In each mesh whose effect carries an ad texture, a triangle whose
 * uv centroid falls in a rectangle and whose drawn side faces the eye is clipped to the frustum,
 * and its projected area is added to that ad's frame size. Update then folds the clamped sizes
 * into each record with the race time since the last update. mFrameSizes stays parallel to mAds,
 * and each rectangle stores its ad's index into both.
 */
#include "platform/effects/AdStatistics.h"

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>

using namespace Du3;

namespace {

// Folds only ASCII A to Z; other bytes must match exactly, and different lengths never match.
bool SameNameIgnoringCase(const String& a, const String& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    for (int i = 0; i < a.GetLength(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// The frustum in camera coordinates: the view window spans rMin..rMax by uMin..uMax on the near
// plane at distance dMin; the far plane lies at dMax.
struct AdStatistics::View {
    Vector3 eye;
    const Camera* camera;
    double rMin, rMax, uMin, uMax, dMin, dMax;

    // The signed distance-like value of p to frustum plane k; inside where it is >= 0. The side
    // planes pass through the eye and the edges of the window on the near plane.
    double Plane(int k, const ViewPoint& p) const
    {
        // Planes 0 and 1 are near and far, 2 and 3 left and right, 4 and 5 bottom and top; each
        // value is linear in the point. With rMin = -1 and dMin = 1, the point r = -2, d = 4 gives
        // -2 * 1 - (-1) * 4 = 2, inside, as its slope -0.5 is above -1.
        switch (k) {
        case 0: return p.d - dMin;
        case 1: return dMax - p.d;
        case 2: return p.r * dMin - rMin * p.d;
        case 3: return rMax * p.d - p.r * dMin;
        case 4: return p.u * dMin - uMin * p.d;
        default: return uMax * p.d - p.u * dMin;
        }
    }

    // The fraction of the view window the triangle covers once clipped to the frustum; polygon
    // and clipped are working space.
    double CoveredFraction(const ViewPoint (&corners)[3], std::vector<ViewPoint>& polygon,
                           std::vector<ViewPoint>& clipped) const
    {
        // Clips against one plane at a time, keeping inside corners and adding the crossing of
        // each edge that changes side; an emptied polygon stops the loop.
        polygon.assign(corners, corners + 3);
        for (int k = 0; k < 6 && !polygon.empty(); ++k) {
            clipped.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const ViewPoint& a = polygon[i];
                const ViewPoint& b = polygon[(i + 1) % polygon.size()];
                const double fa = Plane(k, a), fb = Plane(k, b);
                if (fa >= 0)
                    clipped.push_back(a);
                if ((fa >= 0) != (fb >= 0)) {
                    // As the plane value is linear, the crossing lies at t = fa / (fa - fb): fa =
                    // 2 and fb = -2 give the midpoint, t = 0.5.
                    const double t = fa / (fa - fb);
                    clipped.push_back({a.r + t * (b.r - a.r), a.u + t * (b.u - a.u), a.d + t * (b.d - a.d)});
                }
            }
            // Swapping reuses both buffers instead of copying.
            polygon.swap(clipped);
        }
        if (polygon.size() < 3)
            return 0.0;
        // Every corner now lies at or beyond the near plane, so the projection is defined.
        double twiceArea = 0.0;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ViewPoint& a = polygon[i];
            const ViewPoint& b = polygon[(i + 1) % polygon.size()];
            // Each corner is projected onto the near plane by scaling with dMin / d; the shoelace
            // sum gives twice the signed area, whose sign follows the winding, so only its size is
            // used.
            const double ax = a.r * dMin / a.d, ay = a.u * dMin / a.d;
            const double bx = b.r * dMin / b.d, by = b.u * dMin / b.d;
            twiceArea += ax * by - bx * ay;
        }
        // A window of 2 by 1.5 has area 3, so a clipped triangle of area 0.75 gives 0.25; the cap
        // keeps rounding from exceeding the whole view.
        const double fraction = 0.5 * std::fabs(twiceArea) / ((rMax - rMin) * (uMax - uMin));
        return std::min(fraction, 1.0);
    }
};

AdStatistics::AdStatistics(Spatial* root) : mspRoot(root) {}

bool AdStatistics::AddAdRect(int group, int id, const String& texture, float u0, float v0, float u1, float v1)
{
    if (texture.IsEmpty()) {
        LogError("AdStatistics: ad %d has no texture name", id);
        return false;
    }
    if (!std::isfinite(u0) || !std::isfinite(v0) || !std::isfinite(u1) || !std::isfinite(v1)) {
        LogError("AdStatistics: ad %d has a corner that is not a number", id);
        return false;
    }
    // Ids are found by linear search; a new id appends a record and a zero frame size, and each
    // rectangle stores that index, not the id.
    size_t ad = 0;
    while (ad < mAds.size() && mAds[ad].id != id)
        ++ad;
    if (ad == mAds.size()) {
        AdRecord record;
        record.id = id;
        record.group = group;
        mAds.push_back(record);
        mFrameSizes.push_back(0.0);
    }
    // Corners are sorted per axis: u0 = 0.8, u1 = 0.2 give uMin 0.2 and uMax 0.8.
    mRects.push_back({texture, std::min(u0, u1), std::min(v0, v1), std::max(u0, u1), std::max(v0, v1), ad});
    return true;
}

const AdStatistics::AdRecord* AdStatistics::GetAd(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mAds.size() ? &mAds[static_cast<size_t>(index)] : nullptr;
}

const AdStatistics::AdRecord* AdStatistics::FindAd(int id) const
{
    for (const AdRecord& record : mAds) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

void AdStatistics::Update(const Camera* camera, double raceTime)
{
    // A non-finite time credits nothing and leaves the clock alone. Times 10.0 then 10.5 credit
    // 0.5; a following 9.0 credits 0 and the next update counts from 9.0.
    double dt = 0.0;
    if (std::isfinite(raceTime)) {
        if (mStarted && raceTime >= mLastTime)
            dt = raceTime - mLastTime;
        mLastTime = raceTime;
        mStarted = true;
    }
    // Cleared every update, so with no camera, root or rectangles, or an unusable frustum, each
    // current size drops to 0 while totals stay.
    std::fill(mFrameSizes.begin(), mFrameSizes.end(), 0.0);

    if (camera && mspRoot && !mRects.empty()) {
        const float* f = camera->GetFrustum();
        View view{camera->GetLocation(), camera, f[Camera::VF_RMIN], f[Camera::VF_RMAX], f[Camera::VF_UMIN],
                  f[Camera::VF_UMAX], f[Camera::VF_DMIN], f[Camera::VF_DMAX]};
        // The near distance and window size are divisors in the projection and the fraction, so a
        // non-positive near plane, an empty window or non-finite extents measure nothing.
        const bool usable = view.dMin > 0 && view.dMax > view.dMin && view.rMax > view.rMin &&
                            view.uMax > view.uMin && std::isfinite(view.dMax) && std::isfinite(view.rMax - view.rMin) &&
                            std::isfinite(view.uMax - view.uMin);
        if (usable)
            MeasureSpatial(*mspRoot, nullptr, view);
    }

    for (size_t i = 0; i < mAds.size(); ++i) {
        AdRecord& record = mAds[i];
        // Two rectangles of one ad in view at once count its time once and their sizes together.
        const double size = std::min(mFrameSizes[i], 1.0);
        record.currentSize = static_cast<float>(size);
        record.largestSize = std::max(record.largestSize, record.currentSize);
        // A size of 0.25 over dt 0.5 adds 0.5 seen seconds and 0.125 size seconds.
        if (size > 0.0) {
            record.seenSeconds += dt;
            record.sizeSeconds += size * dt;
        }
    }
}

void AdStatistics::MeasureSpatial(const Spatial& spatial, const Effect* inherited, const View& view)
{
    // A culled spatial hides its whole subtree.
    if (spatial.IsCulled())
        return;
    // The effect the renderer textures the geometry with: its own first one that is not a
    // shadow map, else the nearest one above it.
    const Effect* effect = inherited;
    // The first non-shadow-map effect replaces the inherited one and is what the children inherit
    // in turn.
    for (int i = 0; i < spatial.GetEffectQuantity(); ++i) {
        const Effect* candidate = spatial.GetEffect(i);
        if (candidate && !candidate->IsDerived(ShadowMapEffect::TYPE)) {
            effect = candidate;
            break;
        }
    }
    if (const Node* node = DynamicCast<Node>(&spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            if (const Spatial* child = node->GetChild(i))
                MeasureSpatial(*child, effect, view);
        }
    } else if (const TriMesh* mesh = DynamicCast<TriMesh>(&spatial)) {
        // A mesh with no effect on itself or above it has no texture to match.
        if (effect)
            MeasureMesh(*mesh, *effect, view);
    }
}

void AdStatistics::MeasureMesh(const TriMesh& mesh, const Effect& effect, const View& view)
{
    const Vector3Array* vertexArray = mesh.GetVertices();
    const IntArray* indexArray = mesh.GetIndices();
    if (!vertexArray || !indexArray)
        return;
    const int vertexCount = vertexArray->GetQuantity();

    // The ad rectangles on this mesh's textures, each with the uv set its texture is drawn with
    // (the texture's own, else the first, as the renderer reads them).
    mCandidates.clear();
    for (int slot = 0; slot < effect.GetTextureQuantity(); ++slot) {
        const Texture* texture = effect.GetTexture(slot);
        if (!texture)
            continue;
        // Requiring the uv count to equal the vertex count lets the vertex index checks below also
        // bound the uv reads.
        const Vector2Array* uv = effect.GetUV(slot) ? effect.GetUV(slot) : effect.GetUV(0);
        if (!uv || uv->GetQuantity() != vertexCount)
            continue;
        for (const AdRect& rect : mRects) {
            if (SameNameIgnoringCase(rect.texture, texture->GetName()))
                mCandidates.push_back({&rect, &uv->GetData()});
        }
    }
    if (mCandidates.empty())
        return;

    // The side the renderer draws: with culling on, the front (or with front culling the back);
    // with culling off, both.
    const auto* cull = static_cast<const CullState*>(mesh.GetState(GlobalState::CULL));
    // Without a cull state the mesh counts as culling on, with the default front winding and back
    // faces culled.
    const bool cullEnabled = cull ? cull->Enabled : true;
    const bool clockwiseFront = cull && cull->FrontFace == CullState::FT_CW;
    const bool drawsBack = cull && cull->CullFace == CullState::CT_FRONT;

    const Transformation& world = mesh.GetWorld();
    const std::vector<Vector3>& vertices = vertexArray->GetData();
    const std::vector<int32_t>& indices = indexArray->GetData();
    // Walks the index list three at a time; one or two trailing indices are ignored.
    for (size_t first = 0; first + 2 < indices.size(); first += 3) {
        const int32_t index[3] = {indices[first], indices[first + 1], indices[first + 2]};
        if (std::any_of(index, index + 3, [&](int32_t i) { return i < 0 || i >= vertexCount; }))
            continue;
        double fraction = -1.0; // measured when the first rectangle claims the triangle
        // Holds the ad indices this triangle has already counted toward.
        mCredited.clear();
        for (const Candidate& candidate : mCandidates) {
            const std::vector<Vector2>& uv = *candidate.uv;
            const AdRect& rect = *candidate.rect;
            // The uv centroid decides membership: uvs (0, 0), (0.3, 0), (0, 0.3) give (0.1, 0.1),
            // inside a rectangle from 0 to 0.2.
            const float u = (uv[size_t(index[0])].x + uv[size_t(index[1])].x + uv[size_t(index[2])].x) / 3.0f;
            const float v = (uv[size_t(index[0])].y + uv[size_t(index[1])].y + uv[size_t(index[2])].y) / 3.0f;
            if (u < rect.uMin || u > rect.uMax || v < rect.vMin || v > rect.vMax)
                continue;
            // A triangle inside two rectangles of one ad is that ad's once.
            if (std::find(mCredited.begin(), mCredited.end(), rect.ad) != mCredited.end())
                continue;
            mCredited.push_back(rect.ad);
            // Coverage is measured once per triangle and reused for every further ad it belongs
            // to.
            if (fraction < 0.0) {
                fraction = 0.0;
                Vector3 p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = world.ApplyForward(vertices[size_t(index[k])]);
                // The world transformation keeps the winding (uniform positive scale).
                const double facing = double((p[1] - p[0]).Cross(p[2] - p[0]).Dot(view.eye - p[0]));
                // facing is positive when the eye lies on the side the normal points to; clockwise
                // fronts flip which sign is the front.
                const bool frontSeen = clockwiseFront ? facing < 0.0 : facing > 0.0;
                const bool backSeen = facing != 0.0 && !frontSeen;
                // An edge-on triangle, facing 0, is never drawn; with culling off either side
                // counts.
                const bool drawn = !cullEnabled ? facing != 0.0 : (drawsBack ? backSeen : frontSeen);
                if (drawn) {
                    ViewPoint corners[3];
                    for (int k = 0; k < 3; ++k) {
                        const Vector3 c = view.camera->WorldToCamera(p[k]);
                        corners[k] = {c.x, c.y, c.z};
                    }
                    fraction = view.CoveredFraction(corners, mPolygon, mClipped);
                }
            }
            // A triangle not drawn or clipped away still claims its ad and adds 0.
            mFrameSizes[rect.ad] += fraction;
        }
    }
}
