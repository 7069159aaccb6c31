#include "tools/content/DemoTrack.h"

#include "game/physics/SegmentedCurve.h"
#include "platform/effects/ReplayCamera.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/sound/SoundNode.h"
#include "tools/content/Canvas.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/MeshBuilder.h"
#include "tools/content/TrackPictures.h"

#include <algorithm>

using namespace Du3;

namespace DemoTrack {

namespace {

const float kSlope = Math::Tan(15.0f * Math::DEG_TO_RAD);
// The run-out: the slope eases from 15 degrees to flat between these two z.
constexpr float kRunoutStartZ = 302.0f;
constexpr float kRunoutEndZ = 342.0f;
// The terrain mesh of the track and the feature-map rectangle.
constexpr float kTrackHalfWidth = 60.0f;
constexpr float kTrackMinZ = -40.0f;
constexpr float kTrackMaxZ = 390.0f;
// The kicker: a ramp of this length and height ending in its lip, then a short drop.
constexpr float kKickerLength = 9.0f;
constexpr float kKickerHeight = 0.6f;
constexpr float kKickerDrop = 2.5f;
// Gates: arc lengths along the curve and the half width between their poles.
constexpr float kGateLengths[4] = {55.0f, 105.0f, 205.0f, 255.0f};
constexpr float kGateHalfWidth = 6.0f;
// The fences beside the piste, and the lift's line.
constexpr float kFenceX = 22.0f;
constexpr float kLiftX = 42.0f;

float SmoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Profile(float z)
{
    if (z <= kRunoutStartZ) {
        return kStartHeight - kSlope * z;
    }
    const float span = kRunoutEndZ - kRunoutStartZ;
    const float d = std::min(z, kRunoutEndZ) - kRunoutStartZ;
    return kStartHeight - kSlope * kRunoutStartZ - kSlope * d + kSlope * d * d / (2.0f * span);
}

float Kicker(float x, float z)
{
    const float across = 1.0f - SmoothStep((Math::FAbs(x) - 5.0f) / 4.0f);
    if (across <= 0.0f) {
        return 0.0f;
    }
    const float start = kKickerZ - kKickerLength;
    if (z < start || z > kKickerZ + kKickerDrop) {
        return 0.0f;
    }
    float h;
    if (z <= kKickerZ) {
        const float t = (z - start) / kKickerLength;
        h = kKickerHeight * t * t;
    } else {
        h = kKickerHeight * 0.5f * (1.0f + Math::Cos(Math::PI * (z - kKickerZ) / kKickerDrop));
    }
    return h * across;
}

// Beside the piste the ground rises and rolls; the piste itself is flat across.
float Bank(float x, float z)
{
    const float off = Math::FAbs(x) - (kPisteHalfWidth + 1.0f);
    if (off <= 0.0f) {
        return 0.0f;
    }
    // Up to 6 higher at the track's edges, then gently on.
    const float near = std::min(off, 39.0f);
    const float rise = 0.004f * near * near + 0.08f * (off - near);
    const float roll = std::min(1.0f, Math::FAbs(x) > 24.0f ? (Math::FAbs(x) - 24.0f) / 10.0f : 0.0f);
    const float waves = 0.6f * Math::Sin(0.11f * z + 0.3f * x) + 0.4f * Math::Sin(0.07f * x - 0.05f * z + 1.3f);
    return rise + roll * waves;
}

// Far away the ground climbs into mountains on both sides and beyond the run-out.
float Mountains(float x, float z)
{
    const float side = std::max(0.0f, Math::FAbs(x) - 90.0f);
    const float end = std::max(0.0f, z - 450.0f);
    const float base = 0.0008f * side * side + 0.0006f * end * end;
    const float ridges = 5.0f * Math::Sin(0.021f * z + 0.017f * x) + 3.0f * Math::Sin(0.033f * x - 0.012f * z + 2.0f);
    const float weight = SmoothStep((side + end) / 60.0f);
    return base + ridges * weight;
}

Vector3 Ground(float x, float z, float lift = 0.0f)
{
    return Vector3(x, Height(x, z) + lift, z);
}

// A grid over the given columns and rows of the height function, uv in world units / uvSize;
// cells whose centre skip says are left out.
template <class Skip>
MeshData Grid(const std::vector<float>& xs, const std::vector<float>& zs, float uvSize, Skip skip)
{
    MeshData data;
    const int columns = int(xs.size());
    for (float z : zs) {
        for (float x : xs) {
            data.AddVertex(Ground(x, z), Vector2(x / uvSize, z / uvSize));
        }
    }
    for (int row = 0; row + 1 < int(zs.size()); ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            if (skip(0.5f * (xs[size_t(column)] + xs[size_t(column) + 1]), 0.5f * (zs[size_t(row)] + zs[size_t(row) + 1]))) {
                continue;
            }
            const int32_t a = row * columns + column, b = a + 1, c = a + columns, d = c + 1;
            // Counter-clockwise seen from above: x to the right, z towards the viewer.
            data.AddTriangle(a, c, b);
            data.AddTriangle(b, c, d);
        }
    }
    return data;
}

std::vector<float> Steps(float from, float to, float step)
{
    std::vector<float> values;
    const int count = int(Math::Floor((to - from) / step + 0.5f));
    for (int i = 0; i <= count; ++i) {
        values.push_back(from + (to - from) * float(i) / float(count));
    }
    return values;
}

// The track's rows: every 2 units, every half unit over the kicker.
std::vector<float> TrackRows()
{
    std::vector<float> rows;
    for (float z = kTrackMinZ; z < kKickerZ - kKickerLength - 2.0f; z += 2.0f) {
        rows.push_back(z);
    }
    for (float z = kKickerZ - kKickerLength - 2.0f; z < kKickerZ + kKickerDrop + 2.0f; z += 0.5f) {
        rows.push_back(z);
    }
    for (float z = kKickerZ + kKickerDrop + 2.0f; z < kTrackMaxZ + 0.5f; z += 2.0f) {
        rows.push_back(z);
    }
    return rows;
}

Pointer<SlicedMesh> Sliced(const char* name, const MeshData& data, Effect* effect, MaterialState* material, float cell)
{
    Pointer<SlicedMesh> mesh = new SlicedMesh(new Vector3Array(data.vertices), new IntArray(data.indices), true);
    mesh->SetName(name);
    mesh->SetEffect(effect);
    mesh->SetGlobalState(material);
    mesh->BuildSlices(cell);
    return mesh;
}

MaterialState* SnowMaterial()
{
    auto* material = new MaterialState;
    material->Ambient = ColorRGBA(0.36f, 0.39f, 0.46f, 1);
    material->Diffuse = ColorRGBA(0.72f, 0.74f, 0.78f, 1);
    material->Specular = ColorRGBA(0.15f, 0.15f, 0.15f, 1);
    material->Shininess = 12;
    return material;
}

Pointer<SlicedMesh> TrackMesh()
{
    const MeshData data = Grid(Steps(-kTrackHalfWidth, kTrackHalfWidth, 2.0f), TrackRows(), 10.0f, [](float, float) { return false; });
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    return Sliced("trackShape", data, TextureEffect({FileTexture("demo_snow", "textures\\demo\\snow.jpg")}, uv),
                  SnowMaterial(), 20.0f);
}

Pointer<SlicedMesh> WorldMesh()
{
    std::vector<float> xs = Steps(-400.0f, -kTrackHalfWidth, 20.0f);
    for (float x : Steps(-kTrackHalfWidth, kTrackHalfWidth, 10.0f)) {
        if (x > xs.back()) {
            xs.push_back(x);
        }
    }
    for (float x : Steps(kTrackHalfWidth, 400.0f, 20.0f)) {
        if (x > xs.back()) {
            xs.push_back(x);
        }
    }
    std::vector<float> zs = Steps(-300.0f, kTrackMinZ, 20.0f);
    for (float z : Steps(kTrackMinZ, kTrackMaxZ, 10.0f)) {
        if (z > zs.back()) {
            zs.push_back(z);
        }
    }
    for (float z : Steps(kTrackMaxZ, 750.0f, 20.0f)) {
        if (z > zs.back()) {
            zs.push_back(z);
        }
    }
    const MeshData data = Grid(xs, zs, 80.0f, [](float x, float z) {
        return Math::FAbs(x) < kTrackHalfWidth && z > kTrackMinZ && z < kTrackMaxZ;
    });
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    return Sliced("worldShape", data,
                  TextureEffect({FileTexture("demo_mountain", "textures\\demo\\mountain.jpg")}, uv), SnowMaterial(),
                  100.0f);
}

// The feature map's rectangle: never drawn.
Pointer<TriMesh> TerrainMapMesh()
{
    MeshData data;
    data.AddQuad(Ground(-kTrackHalfWidth, kTrackMaxZ), Ground(kTrackHalfWidth, kTrackMaxZ),
                 Ground(kTrackHalfWidth, kTrackMinZ), Ground(-kTrackHalfWidth, kTrackMinZ), {0, 1}, {1, 1}, {1, 0},
                 {0, 0});
    Pointer<TriMesh> mesh = MakeMesh("terrainMapShape", data, nullptr, nullptr);
    mesh->SetCulled(true);
    return mesh;
}

// z of the track curve's point at an arc length along the slope (the curve is straight in x-z).
float ZAtLength(float length)
{
    return kCurveStartZ + length * Math::Cos(15.0f * Math::DEG_TO_RAD);
}

Pointer<SegmentedCurve> Curve(const char* name, const std::vector<Vector3>& points, float spacing = 1.0f)
{
    BSplineCurve3 spline;
    spline.Create(points.data(), int(points.size()), std::min(3, int(points.size()) - 1), false, true);
    Pointer<SegmentedCurve> curve = new SegmentedCurve;
    curve->SetName(name);
    curve->SetCurve(spline, spacing);
    return curve;
}

// Points on the ground along a straight line in x-z, every step units.
std::vector<Vector3> GroundLine(float x0, float z0, float x1, float z1, float step, float lift = 0.0f)
{
    const float length = Math::Sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
    const int count = std::max(1, int(Math::Ceil(length / step)));
    std::vector<Vector3> points;
    for (int i = 0; i <= count; ++i) {
        const float t = float(i) / float(count);
        points.push_back(Ground(x0 + (x1 - x0) * t, z0 + (z1 - z0) * t, lift));
    }
    return points;
}

Pointer<Node> GatePole(const char* name, float x, float z, bool red, float outward)
{
    Pointer<Node> pole = new Node;
    pole->SetName(name);
    pole->SetLocalTranslate(Ground(x, z));
    MeshData data;
    data.AddTube(Vector3(0, -0.2f, 0), Vector3(0, 2.0f, 0), 0.03f, 0.025f, 8);
    // The panel hangs between the pole and a short outer stick, facing up the hill and down it.
    MeshData panel;
    panel.AddQuad(Vector3(0, 0.9f, 0), Vector3(outward * 1.0f, 0.9f, 0), Vector3(outward * 1.0f, 1.7f, 0),
                  Vector3(0, 1.7f, 0), {0, 1}, {1, 1}, {1, 0}, {0, 0});
    panel.MakeDoubleSided();
    data.Append(panel);
    data.AddTube(Vector3(outward * 1.0f, -0.2f, 0), Vector3(outward * 1.0f, 1.8f, 0), 0.02f, 0.015f, 6);
    const ColorRGBA colour = red ? ColorRGBA(0.85f, 0.1f, 0.08f, 1) : ColorRGBA(0.1f, 0.25f, 0.85f, 1);
    pole->AttachChild(MakeMesh((std::string(name) + "Shape").c_str(), data, nullptr, Material(colour, 0.6f, 0.3f, 20)));
    return pole;
}

Pointer<Node> Flags()
{
    Pointer<Node> flags = new Node;
    flags->SetName("flags");
    for (int gate = 0; gate < 4; ++gate) {
        const float z = ZAtLength(kGateLengths[gate]);
        const bool red = gate % 2 == 0;
        const std::string base = "gate" + std::to_string(gate + 1);
        flags->AttachChild(GatePole((base + "_left").c_str(), kGateHalfWidth, z, red, 1.0f));
        flags->AttachChild(GatePole((base + "_right").c_str(), -kGateHalfWidth, z, red, -1.0f));
    }
    return flags;
}

// A band of quads standing on the ground along a line of points, from lift to lift + height.
MeshData Band(const std::vector<Vector3>& points, float lift, float height, float uPerUnit)
{
    MeshData data;
    float u = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vector3 a = points[i], b = points[i + 1];
        const float length = (b - a).Length();
        const float u1 = u + length * uPerUnit;
        data.AddQuad(a + Vector3(0, lift, 0), b + Vector3(0, lift, 0), b + Vector3(0, lift + height, 0),
                     a + Vector3(0, lift + height, 0), {u, 1}, {u1, 1}, {u1, 0}, {u, 0});
        u = u1;
    }
    data.MakeDoubleSided();
    return data;
}

// A fence of posts and a translucent net along a ground line.
Pointer<Node> Fence(const char* name, const std::vector<Vector3>& points, float height)
{
    Pointer<Node> fence = new Node;
    fence->SetName(name);
    MeshData net = Band(points, 0.05f, height, 0.5f);
    auto* uv = new Vector2Array(net.uvs);
    uv->SetName("base");
    Pointer<TriMesh> netMesh = MakeMesh((std::string(name) + "_netShape").c_str(), net,
                                        TextureEffect({FileTexture("demo_net", "textures\\demo\\net.png")}, uv),
                                        Material(ColorRGBA(1.0f, 0.45f, 0.1f, 1), 0.8f));
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    alpha->TestEnabled = true;
    alpha->Test = GlobalState::CF_GREATER;
    alpha->Reference = 0.05f;
    netMesh->SetGlobalState(alpha);
    auto* cull = new CullState;
    cull->Enabled = false;
    netMesh->SetGlobalState(cull);
    fence->AttachChild(netMesh);
    MeshData posts;
    for (size_t i = 0; i < points.size(); i += 3) {
        posts.AddTube(points[i] - Vector3(0, 0.2f, 0), points[i] + Vector3(0, height + 0.1f, 0), 0.04f, 0.04f, 6);
    }
    fence->AttachChild(MakeMesh((std::string(name) + "_postsShape").c_str(), posts, nullptr,
                                Material(ColorRGBA(0.3f, 0.3f, 0.32f, 1), 0.6f, 0.3f, 30)));
    return fence;
}

// An advertising banner on two posts beside the piste, facing the skier (towards x = 0).
Pointer<TriMesh> Banner(const char* name, float x, float z, float length, float v0, float v1, Node* parent)
{
    const float side = x > 0 ? 1.0f : -1.0f;
    const Vector3 a = Ground(x, z - length * 0.5f), b = Ground(x, z + length * 0.5f);
    MeshData data;
    const float bottom = 0.5f, top = 1.7f;
    // Front towards the piste: counter-clockwise seen from -side x.
    const Vector3 p0 = side > 0 ? a : b, p1 = side > 0 ? b : a;
    data.AddQuad(p0 + Vector3(0, bottom, 0), p1 + Vector3(0, bottom, 0), p1 + Vector3(0, top, 0),
                 p0 + Vector3(0, top, 0), {0, v1}, {1, v1}, {1, v0}, {0, v0});
    // The back of the banner, plain.
    MeshData back;
    back.AddQuad(p1 + Vector3(side * 0.02f, bottom, 0), p0 + Vector3(side * 0.02f, bottom, 0),
                 p0 + Vector3(side * 0.02f, top, 0), p1 + Vector3(side * 0.02f, top, 0), {0.02f, 0.02f},
                 {0.02f, 0.02f}, {0.02f, 0.02f}, {0.02f, 0.02f});
    data.Append(back);
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    Pointer<TriMesh> banner = MakeMesh(name, data, TextureEffect({FileTexture("ad_banner", "textures\\demo\\banner.jpg")}, uv),
                                       Material(ColorRGBA(1, 1, 1, 1), 0.8f));
    MeshData posts;
    for (const Vector3& p : {a, b}) {
        posts.AddTube(p - Vector3(0, 0.2f, 0), p + Vector3(0, top + 0.05f, 0), 0.05f, 0.05f, 6);
    }
    parent->AttachChild(MakeMesh((std::string(name) + "_postsShape").c_str(), posts, nullptr,
                                 Material(ColorRGBA(0.35f, 0.35f, 0.38f, 1), 0.6f, 0.3f, 30)));
    return banner;
}

// An arch across the piste at z with a banner of the texture; the banner's name and its uv sets.
Pointer<Node> Arch(const char* name, const char* bannerName, float z, Texture* texture,
                   const std::vector<std::pair<const char*, std::pair<float, float>>>& uvSets)
{
    Pointer<Node> arch = new Node;
    arch->SetName(name);
    const float half = kPisteHalfWidth + 1.5f;
    const float ground = Height(0, z);
    const float bottom = 3.6f, top = 5.2f;
    MeshData data;
    data.AddQuad(Vector3(half, ground + bottom, z), Vector3(-half, ground + bottom, z), Vector3(-half, ground + top, z),
                 Vector3(half, ground + top, z), {0, 1}, {1, 1}, {1, 0}, {0, 0});
    MeshData back;
    back.AddQuad(Vector3(-half, ground + bottom, z + 0.05f), Vector3(half, ground + bottom, z + 0.05f),
                 Vector3(half, ground + top, z + 0.05f), Vector3(-half, ground + top, z + 0.05f), {0, 1}, {1, 1},
                 {1, 0}, {0, 0});
    data.Append(back);
    auto* effect = new Effect;
    effect->SetTexture(0, texture);
    for (size_t i = 0; i < uvSets.size(); ++i) {
        std::vector<Vector2> uvs = data.uvs;
        for (Vector2& uv : uvs) {
            uv.y = uvSets[i].second.first + uv.y * (uvSets[i].second.second - uvSets[i].second.first);
        }
        auto* set = new Vector2Array(uvs);
        set->SetName(uvSets[i].first);
        effect->SetUV(int(i), set);
    }
    arch->AttachChild(MakeMesh(bannerName, data, effect, Material(ColorRGBA(1, 1, 1, 1), 0.85f)));
    MeshData posts;
    for (float x : {half, -half}) {
        posts.AddTube(Vector3(x, Height(x, z) - 0.3f, z), Vector3(x, ground + top + 0.2f, z), 0.15f, 0.12f, 10);
    }
    arch->AttachChild(MakeMesh((std::string(name) + "_postsShape").c_str(), posts, nullptr,
                               Material(ColorRGBA(0.8f, 0.1f, 0.1f, 1), 0.6f, 0.4f, 30)));
    return arch;
}

// Blue dye lines along the piste's edges and orange ones across the kicker's lip, just above the snow.
Pointer<TriMesh> Markers()
{
    MeshData data;
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * (kPisteHalfWidth + 0.5f);
        for (float z = 2.0f; z < kRunoutEndZ; z += 4.0f) {
            data.AddQuad(Ground(x - 0.1f, z + 2.0f, 0.03f), Ground(x + 0.1f, z + 2.0f, 0.03f),
                         Ground(x + 0.1f, z, 0.03f), Ground(x - 0.1f, z, 0.03f), {0, 0}, {1, 0}, {1, 1}, {0, 1});
        }
    }
    for (float x = -4.5f; x < 4.5f; x += 1.0f) {
        data.AddQuad(Ground(x, kKickerZ, 0.03f), Ground(x + 0.6f, kKickerZ, 0.03f), Ground(x + 0.6f, kKickerZ - 0.25f, 0.03f),
                     Ground(x, kKickerZ - 0.25f, 0.03f), {0, 0}, {1, 0}, {1, 1}, {0, 1});
    }
    // The finish line.
    data.AddQuad(Ground(-kPisteHalfWidth, kFinishZ + 0.2f, 0.03f), Ground(kPisteHalfWidth, kFinishZ + 0.2f, 0.03f),
                 Ground(kPisteHalfWidth, kFinishZ - 0.2f, 0.03f), Ground(-kPisteHalfWidth, kFinishZ - 0.2f, 0.03f),
                 {0, 0}, {1, 0}, {1, 1}, {0, 1});
    auto* material = Material(ColorRGBA(0.15f, 0.3f, 0.9f, 1), 0.8f);
    material->Emissive = ColorRGBA(0.05f, 0.1f, 0.3f, 1);
    return MakeMesh("markersShape", data, nullptr, material);
}

// A chair lift up the hill beside the piste: pylons, the cable and chairs.
Pointer<Node> Lift(Pointer<SegmentedCurved>& cable)
{
    Pointer<Node> lift = new Node;
    lift->SetName("lift");
    auto* depth = new ZBufferState;
    lift->SetGlobalState(depth);
    MeshData pylons, wire, chairs;
    std::vector<Vector3d> cablePoints;
    const float height = 9.0f;
    for (float z = -30.0f; z <= 370.0f; z += 50.0f) {
        const Vector3 foot = Ground(kLiftX, z);
        pylons.AddTube(foot - Vector3(0, 0.5f, 0), foot + Vector3(0, height, 0), 0.35f, 0.25f, 8);
        pylons.AddBox(foot + Vector3(0, height, 0), Matrix3(), Vector3(1.6f, 0.12f, 0.2f));
        cablePoints.emplace_back(kLiftX + 1.4f, foot.y + height - 0.1f, z);
    }
    for (size_t i = 0; i + 1 < cablePoints.size(); ++i) {
        const Vector3 a(float(cablePoints[i].x), float(cablePoints[i].y), float(cablePoints[i].z));
        const Vector3 b(float(cablePoints[i + 1].x), float(cablePoints[i + 1].y), float(cablePoints[i + 1].z));
        wire.AddTube(a, b, 0.04f, 0.04f, 4);
        for (int k = 1; k < 3; ++k) {
            const Vector3 hook = a + (b - a) * (float(k) / 3.0f);
            chairs.AddTube(hook, hook - Vector3(0, 1.6f, 0), 0.03f, 0.03f, 4);
            chairs.AddBox(hook - Vector3(0, 1.8f, 0), Matrix3(), Vector3(0.5f, 0.06f, 0.25f));
            chairs.AddBox(hook - Vector3(0, 1.5f, 0.22f), Matrix3(), Vector3(0.5f, 0.3f, 0.04f));
        }
    }
    lift->AttachChild(MakeMesh("lift_pylonsShape", pylons, nullptr, Material(ColorRGBA(0.55f, 0.57f, 0.6f, 1), 0.6f, 0.4f, 40)));
    lift->AttachChild(MakeMesh("lift_cableShape", wire, nullptr, Material(ColorRGBA(0.15f, 0.15f, 0.15f, 1))));
    lift->AttachChild(MakeMesh("lift_chairsShape", chairs, nullptr, Material(ColorRGBA(0.9f, 0.75f, 0.1f, 1), 0.6f, 0.3f, 20)));
    BSplineCurve3d spline;
    spline.Create(cablePoints.data(), int(cablePoints.size()), 1, false, true);
    cable = new SegmentedCurved;
    cable->SetName("lift_curveShape");
    cable->SetCurve(spline, 1.0);
    return lift;
}

// The radar's map of the track: the piste and the finish seen from above (both faces drawn, the
// radar turns it). The node shows; its children are hidden in the race's view.
Pointer<Node> Radar()
{
    Pointer<Node> radar = new Node;
    radar->SetName("radar");
    auto add = [&](const char* name, float x0, float z0, float x1, float z1, const ColorRGBA& colour) {
        MeshData data;
        data.AddQuad(Vector3(x0, 0, z1), Vector3(x1, 0, z1), Vector3(x1, 0, z0), Vector3(x0, 0, z0), {0, 0}, {1, 0},
                     {1, 1}, {0, 1});
        data.MakeDoubleSided();
        Pointer<TriMesh> mesh = MakeMesh(name, data, nullptr, nullptr);
        auto* tint = new ColorState;
        tint->Color = colour;
        mesh->SetGlobalState(tint);
        mesh->SetCulled(true);
        radar->AttachChild(mesh);
    };
    add("radar_pisteShape", -kPisteHalfWidth, kCurveStartZ, kPisteHalfWidth, kRunoutEndZ, ColorRGBA(0.85f, 0.92f, 1.0f, 1));
    add("radar_lineShape", -1.0f, kCurveStartZ, 1.0f, kFinishZ, ColorRGBA(0.3f, 0.5f, 0.9f, 1));
    add("radar_finishShape", -kPisteHalfWidth, kFinishZ - 2.0f, kPisteHalfWidth, kFinishZ + 2.0f, ColorRGBA(0.9f, 0.1f, 0.1f, 1));
    for (float length : kGateLengths) {
        const float z = ZAtLength(length);
        add("radar_gateShape", -kGateHalfWidth - 1.5f, z - 1.5f, -kGateHalfWidth + 1.5f, z + 1.5f, ColorRGBA(0.9f, 0.2f, 0.1f, 1));
        add("radar_gateShape", kGateHalfWidth - 1.5f, z - 1.5f, kGateHalfWidth + 1.5f, z + 1.5f, ColorRGBA(0.9f, 0.2f, 0.1f, 1));
    }
    return radar;
}

Pointer<Node> Sounds()
{
    Pointer<Node> sounds = new Node;
    sounds->SetName("sounds");
    Pointer<SoundNode> beep = new SoundNode;
    beep->SetName("startbeep_SNode");
    SoundSampleSettings settings;
    settings.fileName = "sounds/startbeep.ogg";
    settings.name = "startbeepSample";
    settings.minDistance = 5.0f;
    settings.maxDistance = 500.0f;
    beep->SetSampleSettings(settings);
    beep->SetLooped(false);
    beep->SetLocalTranslate(Ground(0, kCurveStartZ - 1.0f, 2.0f));
    sounds->AttachChild(beep);
    return sounds;
}

Pointer<Camera> OverviewCamera()
{
    Pointer<Camera> camera = new Camera;
    camera->SetName("overviewCamera");
    AimCamera(*camera, Vector3(28.0f, Height(0, 30.0f) + 22.0f, 30.0f), Vector3(-4.0f, Height(0, 150.0f), 150.0f));
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    return camera;
}

} // namespace

float Height(float x, float z)
{
    return Profile(z) + Bank(x, z) + Kicker(x, z) + Mountains(x, z);
}

std::vector<Pointer<Object>> BuildScene()
{
    Pointer<Node> root = new Node;
    root->SetName("demo");
    root->AttachChild(TrackMesh());
    root->AttachChild(WorldMesh());
    root->AttachChild(TerrainMapMesh());
    root->AttachChild(Flags());
    root->AttachChild(Markers());
    root->AttachChild(Sounds());
    Pointer<SegmentedCurved> cable;
    root->AttachChild(Lift(cable));
    root->AttachChild(Radar());

    Pointer<Node> banners = new Node;
    banners->SetName("banners");
    banners->AttachChild(Banner("bannersCollShape1", kFenceX + 1.5f, 80.0f, 6.0f, 0.0f, 0.5f, banners));
    banners->AttachChild(Banner("bannersCollShape2", -(kFenceX + 1.5f), 180.0f, 6.0f, 0.5f, 1.0f, banners));
    banners->AttachChild(Banner("bannersCollShape3", kFenceX + 1.5f, 270.0f, 6.0f, 0.0f, 1.0f, banners));
    root->AttachChild(banners);

    Texture* finish = FileTexture("demo_finish", "textures\\demo\\finish.jpg");
    finish->WrapS = finish->WrapT = 0;
    root->AttachChild(Arch("finish", "finish_banner", kFinishZ, finish, {{"uvset0", {0.0f, 0.5f}}, {"uvset1", {0.5f, 1.0f}}}));
    Texture* start = FileTexture("demo_start", "textures\\demo\\start.jpg");
    start->WrapS = start->WrapT = 0;
    root->AttachChild(Arch("start", "start_banner", kCurveStartZ - 1.5f, start, {{"base", {0.0f, 1.0f}}}));

    const std::vector<Vector3> rightFence = GroundLine(kFenceX, 10.0f, kFenceX, kFinishZ - 4.0f, 3.0f);
    const std::vector<Vector3> leftFence = GroundLine(-kFenceX, 10.0f, -kFenceX, kRunoutEndZ + 4.0f, 3.0f);
    const std::vector<Vector3> boards = GroundLine(kFenceX, kFinishZ, kFenceX, kRunoutEndZ + 4.0f, 3.0f);
    const std::vector<Vector3> hanging = GroundLine(-30.0f, 372.0f, 30.0f, 372.0f, 3.0f);
    root->AttachChild(Fence("nets1", rightFence, 1.8f));
    root->AttachChild(Fence("nets2", leftFence, 1.8f));
    root->AttachChild(Fence("nets_hanging1", hanging, 4.0f));
    {
        MeshData board = Band(boards, 0.0f, 1.1f, 1.0f / 6.0f);
        auto* uv = new Vector2Array(board.uvs);
        uv->SetName("base");
        root->AttachChild(MakeMesh("boardsShape", board, TextureEffect({FileTexture("ad_banner", "textures\\demo\\banner.jpg")}, uv),
                                   Material(ColorRGBA(1, 1, 1, 1), 0.8f)));
    }
    root->AttachChild(OverviewCamera());
    root->UpdateGS();

    std::vector<Pointer<Object>> top = {root.Get()};
    std::vector<Vector3> line;
    for (float z = kCurveStartZ; z < kFinishZ + 0.5f; z += 2.0f) {
        line.push_back(Ground(0, z));
    }
    top.push_back(Curve("trackCurveShape", line, 0.5f).Get());
    top.push_back(Curve("finish_curveShape1", GroundLine(0, kFinishZ, 0, kFinishZ + 45.0f, 3.0f)).Get());
    // The skier's fence boxes push to the right of their curve: each collider curve runs with the
    // piste on its right.
    auto reversed = [](std::vector<Vector3> points) {
        std::reverse(points.begin(), points.end());
        return points;
    };
    top.push_back(Curve("nets_curveShape1", rightFence).Get());
    top.push_back(Curve("nets_curveShape2", reversed(leftFence)).Get());
    top.push_back(Curve("nets_hanging_curveShape1", reversed(hanging)).Get());
    top.push_back(Curve("boards_curveShape1", boards).Get());
    top.push_back(cable.Get());
    return top;
}

std::vector<Pointer<Object>> BuildReplayCameras()
{
    std::vector<Pointer<Object>> shots;
    const float c = Math::Cos(15.0f * Math::DEG_TO_RAD), s = Math::Sin(15.0f * Math::DEG_TO_RAD);
    // Boxes that lie along the slope: across, up from the slope, down the slope.
    auto slopeBox = [&](float z0, float z1, float halfWidth, float halfHeight) {
        const float zm = 0.5f * (z0 + z1);
        return Box3(Ground(0, zm), Vector3(1, 0, 0), Vector3(0, c, s), Vector3(0, -s, c), halfWidth, halfHeight,
                    0.5f * (z1 - z0) / c + 2.0f);
    };
    auto guide = [&](const char* name, float z0, float z1) { return Curve(name, GroundLine(0, z0, 0, z1, 3.0f)); };
    auto shot = [&](const char* name, const Box3& box, const Vector3& position, int lookMode, int mask) {
        Pointer<ReplayCamera> camera = new ReplayCamera;
        camera->SetName(name);
        camera->Box = box;
        camera->Position = position;
        camera->ViewDirection = Vector3(0, 0, 1);
        camera->PathSpeed = 0.0f;
        camera->PathAcceleration = 40.0f;
        camera->Braking = 30.0f;
        camera->FieldOfView = 55.0f;
        camera->TargetFieldOfView = 55.0f;
        camera->FieldOfViewRate = 20.0f;
        camera->LookAcceleration = 0.0f;
        camera->Priority = 1;
        camera->LookMode = lookMode;
        camera->ModeMask = mask;
        shots.push_back(camera.Get());
        return camera;
    };

    // Before the run: the skier in the start, seen from in front and a little to the side.
    Pointer<ReplayCamera> start = shot("start", Box3(Ground(0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), 6, 5, 6),
                                       Ground(-2.5f, 5.0f, 1.6f), 0, 1);
    start->FieldOfView = start->TargetFieldOfView = 45.0f;
    start->Priority = 0;

    // The first stretch: the camera rides beside the piste, keeping pace with the skier.
    Pointer<ReplayCamera> glide = shot("upper", slopeBox(-6.0f, 92.0f, 30.0f, 25.0f), Ground(12.0f, 0.0f, 3.0f), 0, 1);
    glide->GuideCurve = guide("upper_guideShape", -1.0f, 92.0f).Get();
    glide->CameraPath = Curve("upper_pathShape", GroundLine(12.0f, -4.0f, 12.0f, 96.0f, 4.0f, 3.0f)).Get();

    // The kicker from a fixed place below it, zooming with the distance.
    Pointer<ReplayCamera> kicker = shot("kicker", slopeBox(88.0f, 166.0f, 30.0f, 25.0f), Ground(-11.0f, kKickerZ + 14.0f, 1.2f), 0, 1);
    kicker->ZoomFactor = 4.0f;
    kicker->FieldOfViewRate = 40.0f;

    // The middle stretch from high above the side, looking down along a fixed direction while it moves.
    Pointer<ReplayCamera> high = shot("middle", slopeBox(162.0f, 252.0f, 30.0f, 25.0f), Ground(18.0f, 160.0f, 12.0f), 2, 1);
    high->ViewDirection = Vector3(18.0f, 12.0f, -6.0f);
    high->GuideCurve = guide("middle_guideShape", 160.0f, 252.0f).Get();
    high->CameraPath = Curve("middle_pathShape", GroundLine(18.0f, 160.0f, 18.0f, 252.0f, 4.0f, 12.0f)).Get();

    // The last gate and the finish: a low camera running ahead of the skier and looking back along its path.
    Pointer<ReplayCamera> lower = shot("lower", slopeBox(248.0f, kFinishZ + 8.0f, 30.0f, 25.0f), Ground(-9.0f, 250.0f, 1.5f), 1, 1);
    lower->GuideCurve = guide("lower_guideShape", 248.0f, kFinishZ + 8.0f).Get();
    lower->CameraPath = Curve("lower_pathShape", GroundLine(-9.0f, 248.0f, -9.0f, kFinishZ + 70.0f, 4.0f, 1.5f)).Get();

    // After the finish: the run-out from below.
    Pointer<ReplayCamera> finish = shot("finish", slopeBox(kFinishZ - 10.0f, kTrackMaxZ, 40.0f, 25.0f),
                                        Ground(7.0f, kFinishZ + 55.0f, 1.8f), 0, 2);
    finish->Priority = 2;
    finish->ZoomFactor = 3.0f;
    return shots;
}

Pointer<Node> BuildSky()
{
    Pointer<Node> sky = new Node;
    sky->SetName("sbox");
    MeshData dome;
    dome.AddEllipsoid(Vector3(0, 0, 0), Matrix3(), Vector3(90, 90, 90), 16, 32);
    dome.ReverseWinding();
    auto* uv = new Vector2Array(dome.uvs);
    uv->SetName("base");
    Texture* texture = FileTexture("demo_sky", "textures\\demo\\sky.jpg");
    texture->WrapT = 0;
    sky->AttachChild(MakeMesh("sboxShape", dome, TextureEffect({texture}, uv), nullptr));
    sky->UpdateGS();
    return sky;
}

Pointer<Node> BuildBsp()
{
    Pointer<Node> bsp = new Node;
    bsp->SetName("demo_bsp");
    return bsp;
}

Pointer<Node> BuildTrees()
{
    Pointer<Node> trees = new Node;
    trees->SetName("trees");
    auto tree = [&](const char* name, const char* file, float width, float height) {
        Pointer<Node> holder = new Node;
        holder->SetName(name);
        MeshData quad;
        quad.AddQuad(Vector3(-width * 0.5f, -0.3f, 0), Vector3(width * 0.5f, -0.3f, 0), Vector3(width * 0.5f, height, 0),
                     Vector3(-width * 0.5f, height, 0), {0, 1}, {1, 1}, {1, 0}, {0, 0});
        auto* uv = new Vector2Array(quad.uvs);
        uv->SetName("base");
        Texture* texture = FileTexture((std::string(name) + "_texture").c_str(), file);
        texture->WrapS = texture->WrapT = 0;
        Pointer<TriMesh> mesh = MakeMesh((std::string(name) + "Shape").c_str(), quad, TextureEffect({texture}, uv),
                                         Material(ColorRGBA(1, 1, 1, 1), 0.75f));
        auto* alpha = new AlphaState;
        alpha->TestEnabled = true;
        alpha->Test = GlobalState::CF_GREATER;
        alpha->Reference = 0.5f;
        mesh->SetGlobalState(alpha);
        holder->AttachChild(mesh);
        trees->AttachChild(holder);
    };
    tree("tree_a", "textures\\eco\\tree_a.png", 4.5f, 9.0f);
    tree("tree_b", "textures\\eco\\tree_b.png", 3.5f, 6.5f);
    trees->UpdateGS();
    return trees;
}

std::vector<unsigned char> TrackAreaPicture()
{
    std::vector<unsigned char> pixels;
    for (int row = 0; row < kMapHeight; ++row) {
        const float z = kTrackMinZ + (float(row) + 0.5f) * (kTrackMaxZ - kTrackMinZ) / float(kMapHeight);
        for (int column = 0; column < kMapWidth; ++column) {
            const float x = -kTrackHalfWidth + (float(column) + 0.5f) * 2.0f * kTrackHalfWidth / float(kMapWidth);
            // Distance from the curve, a segment along x = 0; beyond its ends the distance to them.
            const float dz = z < kCurveStartZ ? kCurveStartZ - z : (z > kFinishZ ? 0.0f : 0.0f);
            const float d = Math::Sqrt(x * x + dz * dz);
            const float inner = kPisteHalfWidth + 2.0f, outer = kSkiableHalfWidth + 3.0f;
            const float value = d <= inner ? 255.0f : (d >= outer ? 0.0f : 255.0f * (outer - d) / (outer - inner));
            pixels.push_back(static_cast<unsigned char>(value));
        }
    }
    return pixels;
}

std::vector<unsigned char> EcoMapPicture()
{
    Canvas canvas(kMapWidth, kMapHeight, ColorRGBA(0.6f, 0.6f, 0.6f, 1));
    canvas.Grain(0.9f, 12, 0x7EE5);
    std::vector<unsigned char> pixels = canvas.ToChannel(0);
    for (int row = 0; row < kMapHeight; ++row) {
        const float z = kTrackMinZ + (float(row) + 0.5f) * (kTrackMaxZ - kTrackMinZ) / float(kMapHeight);
        for (int column = 0; column < kMapWidth; ++column) {
            const float x = -kTrackHalfWidth + (float(column) + 0.5f) * 2.0f * kTrackHalfWidth / float(kMapWidth);
            const float ax = Math::FAbs(x);
            // No trees on the piste or close to it, on the lift's line or in the start and finish areas.
            float keep = SmoothStep((ax - 30.0f) / 6.0f);
            keep *= SmoothStep((Math::FAbs(x - kLiftX) - 4.0f) / 3.0f);
            if (z < kCurveStartZ + 8.0f) {
                keep *= SmoothStep((ax - 35.0f) / 6.0f);
            }
            unsigned char& p = pixels[size_t(row) * kMapWidth + size_t(column)];
            p = static_cast<unsigned char>(float(p) * keep);
        }
    }
    return pixels;
}

} // namespace DemoTrack

namespace DemoTrack {

bool WriteFiles(const ContentWriter& writer)
{
    auto write = [&](const char* file, const std::vector<Pointer<Object>>& objects) {
        std::vector<const Object*> top;
        for (const Pointer<Object>& object : objects) {
            top.push_back(object.Get());
        }
        return writer.WriteStream(file, top);
    };
    bool ok = write(kSceneFile, BuildScene());
    ok = write(kCamFile, BuildReplayCameras()) && ok;
    ok = write(kSkyFile, {BuildSky().Get()}) && ok;
    ok = write(kBspFile, {BuildBsp().Get()}) && ok;
    ok = write(kTreesFile, {BuildTrees().Get()}) && ok;
    ok = writer.WritePicture(kTrackAreaFile, kMapWidth, kMapHeight, 1, TrackAreaPicture()) && ok;
    ok = writer.WritePicture(kEcoMapFile, kMapWidth, kMapHeight, 1, EcoMapPicture()) && ok;
    return WriteTrackPictures(writer) && ok;
}

} // namespace DemoTrack
