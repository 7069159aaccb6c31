/*
 * Lays a shadow mesh's vertices on the terrain at each update. FindGround walks from
 * ProjectionPoint along the light to a ground point and normal. Update then projects the
 * geometries' world vertices (skinned ones through their SkinningShader) along the light onto that
 * ground plane. It replaces each projected height with a bilinear read from a 5 by 5 grid of
 * terrain heights over the shadow's x-z bounds, plus Offset. The stream factory yields no object,
 * so the owner rebuilds the controller rather than reading it back. mSkinned and mProjected are
 * buffers reused across updates.
 */
#include "game/race/ShadowMeshController.h"

#include "game/physics/HeightMapP2.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/SceneStream.h"
#include "platform/foundation/scene/SkinningShader.h"

#include <algorithm>
#include <cmath>

using namespace Du3;

const Rtti ShadowMeshController::TYPE("Du3.ShadowMeshController", &Controller::TYPE);
bool ShadowMeshController::msStreamRegistered = false;

namespace {

// The factory registered for this type reads nothing from the stream and returns null.
Object* CreateNoShadowController(Stream&)
{
    return nullptr;
}

// Runs during static initialization. It hands InitializeFactory to Main::AddInitializer, and
// msStreamRegistered makes any later RegisterStream call do nothing.
[[maybe_unused]] const bool gShadowControllerStream = ShadowMeshController::RegisterStream();

// The ground search ends after this many steps: over a cliff the halved steps would close in on
// the edge for ever without meeting the tolerance (a search that converges needs far fewer).
constexpr int kMaxGroundSteps = 256;

// Returns the first of the geometry's effects that is a SkinningShader, in effect order, or null
// when none is.
const SkinningShader* SkinOf(const Geometry& geometry)
{
    for (int i = 0; i < geometry.GetEffectQuantity(); ++i) {
        if (auto* skin = DynamicCast<SkinningShader>(geometry.GetEffect(i)))
            return skin;
    }
    return nullptr;
}

// The grid cell and the fraction in it of a coordinate over [minimum, minimum + extent] cut into 4
// cells; a zero (or not finite) extent counts as the grid's first column.
void GridCell(float value, float minimum, float extent, int& cell, float& fraction)
{
    // Example: minimum 10, extent 8, value 14 gives u = 4 / 8 * 4 = 2, so cell 2 and fraction 0.
    // The largest value, 18, gives u = 4, which becomes cell 3 with fraction 1, so the caller's
    // index cell + 1 never exceeds 4. A NaN u fails u >= 0 and becomes 0.
    float u = extent > 0.0f ? (value - minimum) / extent * 4.0f : 0.0f;
    if (!(u >= 0.0f))
        u = 0.0f;
    if (u > 4.0f)
        u = 4.0f;
    cell = std::min(static_cast<int>(u), 3);
    fraction = u - static_cast<float>(cell);
}

} // namespace

bool ShadowMeshController::RegisterStream()
{
    if (!msStreamRegistered) {
        Main::AddInitializer(&ShadowMeshController::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void ShadowMeshController::InitializeFactory()
{
    Stream::RegisterFactory(TYPE.GetName(), &CreateNoShadowController);
}

ShadowMeshController::ShadowMeshController(const std::vector<Pointer<TriMesh>>& geometries, Light* light,
                                           HeightMapP2* heightMap)
    : mGeometries(geometries), mspLight(light), mpHeightMap(heightMap)
{
}

ShadowMeshController::~ShadowMeshController()
{
    // The geometries go first, then the light.
    mGeometries.clear();
    mspLight = nullptr;
}

bool ShadowMeshController::FindGround(const Vector3& direction, const Vector3& start, float step, float limit,
                                      float tolerance, Vector3& ground, Vector3& normal) const
{
    if (!mpHeightMap)
        return false;
    Vector3 point = start;
    float travelled = 0.0f;
    Vector3 delta = direction.Normalized() * step;
    int previousSign = 0;
    int feature = 0;
    Vector3 lastNormal;
    // f is the point's height above the terrain: positive above it, negative below. The normal of
    // the last height sample becomes the returned normal.
    float f = point.y - mpHeightMap->GetHeight(point.x, point.z, true, lastNormal, feature);
    // A point that is not a number never counts as within the tolerance.
    for (int n = 0; !(std::fabs(f) <= tolerance); ++n) {
        // travelled sums signed steps, so walking back after an overshoot reduces it. The limit
        // therefore bounds the net path from start, and kMaxGroundSteps bounds the number of
        // samples.
        if (std::fabs(travelled) > limit || n >= kMaxGroundSteps)
            return false;
        const bool sameSide = (f > 0.0f && previousSign > 0) || (f < 0.0f && previousSign < 0);
        // Trace with step 1, tolerance 0.1, going straight down over flat ground from 2.5 above
        // it. f takes the values 2.5, 1.5, 0.5, then -0.5. The sign change reverses and halves the
        // step to 0.5 upward, which gives f = 0 and ends the loop with travelled = 2.5.
        if (n != 0 && !sameSide) {
            delta *= -0.5f;
            step *= -0.5f;
        }
        point += delta;
        travelled += step;
        previousSign = f > 0.0f ? 1 : -1;
        f = point.y - mpHeightMap->GetHeight(point.x, point.z, true, lastNormal, feature);
    }
    ground = point;
    normal = lastNormal;
    return true;
}

bool ShadowMeshController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    auto* target = DynamicCast<Geometry>(GetObject());
    if (!target || !target->GetVertices() || !mspLight || !mpHeightMap)
        return true;

    // Directional and spot lights shine along their direction vector. A point light shines along
    // the ray from its location through the projection point. Any other light type leaves the
    // shadow as it was.
    Vector3 direction;
    switch (mspLight->GetLightType()) {
    case Light::LT_DIRECTIONAL:
    case Light::LT_SPOT: direction = mspLight->GetDVector(); break;
    case Light::LT_POINT: direction = ProjectionPoint - mspLight->GetLocation(); break;
    default: return true;
    }
    Vector3 ground, normal;
    if (!FindGround(direction, ProjectionPoint, 1.0f, 20.0f, 0.1f, ground, normal))
        return true;
    const float along = normal.Dot(direction);
    // A light along the ground's plane never reaches it: the shadow keeps its last shape.
    if (along == 0.0f || !std::isfinite(along))
        return true;
    // Projects onto the plane normal·x = plane along the light, using w - ((normal·w - plane) /
    // (normal·direction)) * direction. Example: normal (0,1,0), ground at y = 2, direction
    // (0,-1,-1), vertex (0,5,0). Then along = -1, slant = (0,1,1), normal·w - plane = 3, and p =
    // (0,2,-3), which lies on y = 2.
    const Vector3 slant = direction / along;
    const float plane = normal.Dot(ground);

    std::vector<Vector3>& shadow = target->GetVertices()->GetData();
    mProjected.clear();
    float minX = Math::MAX_REAL, maxX = -Math::MAX_REAL, minZ = Math::MAX_REAL, maxZ = -Math::MAX_REAL;
    bool finite = true;
    for (const Pointer<TriMesh>& geometry : mGeometries) {
        const Vector3Array* vertices = geometry ? geometry->GetVertices() : nullptr;
        if (!vertices)
            continue;
        const Transformation& world = geometry->GetWorld();
        const std::vector<Vector3>* source = &vertices->GetData();
        bool transform = !world.IsIdentity();
        // A skinned mesh's vertices are where its bones put them, not its bind pose.
        if (const SkinningShader* skin = SkinOf(*geometry)) {
            // The deformation is given the world transformation, so its output in mSkinned is used
            // without applying the world transformation again.
            skin->Deform(world, vertices->GetData(), nullptr, mSkinned, nullptr);
            source = &mSkinned;
            transform = false;
        }
        for (const Vector3& vertex : *source) {
            // The shadow mesh's vertex count caps mProjected, so shadow[v] below stays in range.
            // Geometries fill the shadow's vertices in the order of mGeometries.
            if (mProjected.size() >= shadow.size())
                break;
            const Vector3 w = transform ? world.ApplyForward(vertex) : vertex;
            const Vector3 p = w - (normal.Dot(w) - plane) * slant;
            mProjected.push_back(p);
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z);
            maxZ = std::max(maxZ, p.z);
        }
    }
    // No vertices, or one that projects to infinity or is not a number: keep the last shape.
    if (mProjected.empty() || !finite || !std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ))
        return true;

    const float extentX = maxX - minX, extentZ = maxZ - minZ;
    // The grid spacing is a quarter of each extent. Each vertex then needs one bilinear blend
    // instead of its own terrain query.
    float heights[5][5];
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const float x = minX + static_cast<float>(i) * extentX / 4.0f;
            const float z = minZ + static_cast<float>(j) * extentZ / 4.0f;
            Vector3 unused;
            int feature = 0;
            heights[i][j] = mpHeightMap->GetHeight(x, z, true, unused, feature);
        }
    }
    // Shadow vertices past the projected count keep their previous positions.
    for (size_t v = 0; v < mProjected.size(); ++v) {
        Vector3 p = mProjected[v];
        int i = 0, j = 0;
        float fu = 0.0f, fw = 0.0f;
        GridCell(p.x, minX, extentX, i, fu);
        GridCell(p.z, minZ, extentZ, j, fw);
        // Bilinear blend: a and b interpolate along x on the cell's two z edges, and fw then
        // blends between them.
        const float a = heights[i][j] * (1.0f - fu) + heights[i + 1][j] * fu;
        const float b = heights[i][j + 1] * (1.0f - fu) + heights[i + 1][j + 1] * fu;
        p.y = a * (1.0f - fw) + b * fw + Offset;
        shadow[v] = p;
    }
    target->UpdateMS(true);
    return true;
}

std::unique_ptr<StringTree> ShadowMeshController::SaveStrings() const
{
    return TypeTree(*this, TYPE, Controller::SaveStrings());
}

int ShadowMeshController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() +
           static_cast<int>(sizeof(Offset) + sizeof(ProjectionPoint) + sizeof(mGeometries) +
                            mGeometries.capacity() * sizeof(Pointer<TriMesh>) + sizeof(mspLight) + sizeof(mpHeightMap));
}
