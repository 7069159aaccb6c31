/*
 * Generates the demo ski tracks' content for each Layout: the scene of terrain, gates, markers,
 * fences, banners, arches, chair lift, radar map, start beep and overview camera; the replay
 * cameras; the sky; an empty bsp node; and two one-channel map pictures. Terrain height everywhere
 * is Profile + Bank + Kicker + Mountains, measured about a piste centre that Centre bends as a
 * sine between kCurveStartZ and finishZ. The anonymous-namespace helpers read the layout through
 * gLayout, which the public builders set with a LayoutScope for their duration. WriteFiles calls
 * the builders for Full and then Short and writes each result through the ContentWriter.
 */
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

// The fall per unit of z of the straight profile, about 0.268; the height drops as z grows, so
// smaller z is uphill.
const float kSlope = Math::Tan(15.0f * Math::DEG_TO_RAD);
// The terrain mesh of the track and the feature-map rectangle.
constexpr float kTrackHalfWidth = 60.0f;
// The track mesh, the maps and the feature rectangle begin 40 units uphill of z = 0.
constexpr float kTrackMinZ = -40.0f;
// The kicker: a ramp of this length and height ending in its lip, then a short drop.
constexpr float kKickerLength = 9.0f;
// The ramp rises 0.6 over its 9 units and then falls back to the ground over these 2.5.
constexpr float kKickerHeight = 0.6f;
constexpr float kKickerDrop = 2.5f;
// The fences beside the piste (off its middle), and the lift's line.
constexpr float kFenceX = 22.0f;
// The pylons stand beyond the right fence; EcoMapPicture clears trees in a strip around this x.
constexpr float kLiftX = 42.0f;

// The layout the scene is being built for.
const Layout* gLayout = nullptr;

// Dereferences gLayout unchecked, so every helper that calls it must run inside a LayoutScope.
const Layout& L()
{
    return *gLayout;
}

// Saves the previous layout and restores it on destruction, so scopes nest: Height opens its own
// scope inside BuildScene's, and the outer layout is current again once it returns.
struct LayoutScope {
    explicit LayoutScope(const Layout& layout) : previous(gLayout) { gLayout = &layout; }
    ~LayoutScope() { gLayout = previous; }
    const Layout* previous;
};

// The piste's middle x at z for the current layout; zero on a straight track.
float C(float z)
{
    return Centre(L(), z);
}

float SmoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The height of the piste's middle line at z. With a gradient list, the fall is the trapezoid
// integral of a slope that is linear between the listed (z, slope) points. The points need rising,
// distinct z, since each span divides by z1 − z0. Before the first point the first slope applies,
// and after the last the ground is flat. Between slopes 0.231 at 260 and 0.344 at 300, z = 280
// gives t = 0.5 and s ≈ 0.288, so that span falls 0.5 × (0.231 + 0.288) × 20 ≈ 5.19.
float Profile(float z)
{
    const Layout& layout = L();
    if (!layout.gradient.empty()) {
        // The integral of the gradient, linear between its points, then flat.
        const auto& g = layout.gradient;
        if (z <= g.front().first) {
            return kStartHeight - g.front().second * z;
        }
        float height = kStartHeight - g.front().second * g.front().first;
        for (size_t i = 0; i + 1 < g.size(); ++i) {
            const float z0 = g[i].first, z1 = g[i + 1].first;
            // Clipping to z makes the last span integrate only up to z; the early return then
            // stops the walk.
            const float to = std::min(z, z1);
            const float t = (to - z0) / (z1 - z0);
            const float s = g[i].second + (g[i + 1].second - g[i].second) * t;
            height -= 0.5f * (g[i].second + s) * (to - z0);
            if (z <= z1) {
                return height;
            }
        }
        return height;
    }
    // Without a gradient list, the slope is straight to runoutStartZ and then a quadratic whose
    // slope eases linearly to zero at runoutEndZ.
    if (z <= layout.runoutStartZ) {
        return kStartHeight - kSlope * z;
    }
    const float span = layout.runoutEndZ - layout.runoutStartZ;
    const float d = std::min(z, layout.runoutEndZ) - layout.runoutStartZ;
    // At the run-out's end d equals span, so the run-out falls kSlope × span / 2 in all, 5.36 for
    // a span of 40. Past its end d stays clamped, so the ground is flat.
    return kStartHeight - kSlope * layout.runoutStartZ - kSlope * d + kSlope * d * d / (2.0f * span);
}

// The jump's added height. It is full within 5 units of the piste's middle and fades to nothing at
// 9 units.
float Kicker(float x, float z)
{
    const float kickerZ = L().kickerZ;
    const float across = 1.0f - SmoothStep((Math::FAbs(x - C(z)) - 5.0f) / 4.0f);
    if (across <= 0.0f) {
        return 0.0f;
    }
    const float start = kickerZ - kKickerLength;
    if (z < start || z > kickerZ + kKickerDrop) {
        return 0.0f;
    }
    float h;
    // The ramp rises as t², so it starts tangent to the slope. Halfway along, t = 0.5, it is 0.15
    // high, and it is 0.6 at the lip.
    if (z <= kickerZ) {
        const float t = (z - start) / kKickerLength;
        h = kKickerHeight * t * t;
    } else {
        // A half cosine from 0.6 at the lip (cos 0 = 1) down to 0 at kKickerDrop past it (cos π =
        // −1), so the height has no step at either end.
        h = kKickerHeight * 0.5f * (1.0f + Math::Cos(Math::PI * (z - kickerZ) / kKickerDrop));
    }
    return h * across;
}

// Beside the piste the ground rises and rolls; the piste itself is flat across.
float Bank(float x, float z)
{
    // The distance beyond the piste plus one unit of margin; at or inside it the piste stays flat
    // across.
    const float off = Math::FAbs(x - C(z)) - (kPisteHalfWidth + 1.0f);
    if (off <= 0.0f) {
        return 0.0f;
    }
    // Up to 6 higher at the track's edges, then gently on.
    const float near = std::min(off, 39.0f);
    // A quadratic rise up to 39 units out, reaching 0.004 × 39² ≈ 6.08, then a linear 0.08 per
    // unit beyond.
    const float rise = 0.004f * near * near + 0.08f * (off - near);
    const float ax = Math::FAbs(x - C(z));
    // The rolling waves fade in between 24 and 34 units from the middle, so the ground near the
    // fences is smooth.
    const float roll = std::min(1.0f, ax > 24.0f ? (ax - 24.0f) / 10.0f : 0.0f);
    const float waves = 0.6f * Math::Sin(0.11f * z + 0.3f * x) + 0.4f * Math::Sin(0.07f * x - 0.05f * z + 1.3f);
    return rise + roll * waves;
}

// Far away the ground climbs into mountains on both sides and beyond the run-out.
float Mountains(float x, float z)
{
    // Both distances are zero for |x| ≤ 90 up to 60 units past trackMaxZ. The weight SmoothStep(0)
    // is then 0, so the track area gets nothing from this. The side distance uses |x|, not the
    // distance from the piste's middle.
    const float side = std::max(0.0f, Math::FAbs(x) - 90.0f);
    const float end = std::max(0.0f, z - (L().trackMaxZ + 60.0f));
    const float base = 0.0008f * side * side + 0.0006f * end * end;
    const float ridges = 5.0f * Math::Sin(0.021f * z + 0.017f * x) + 3.0f * Math::Sin(0.033f * x - 0.012f * z + 2.0f);
    // The ridges grow in over 60 units of combined distance, while the base rises quadratically
    // without limit.
    const float weight = SmoothStep((side + end) / 60.0f);
    return base + ridges * weight;
}

// Height opens a nested scope on L(), so this needs a current layout too.
Vector3 Ground(float x, float z, float lift = 0.0f)
{
    return Vector3(x, Height(L(), x, z) + lift, z);
}

// A point on the ground off the piste's middle.
Vector3 Across(float off, float z, float lift = 0.0f)
{
    return Ground(C(z) + off, z, lift);
}

// A grid over the given columns and rows of the height function, uv in world units / uvSize;
// cells whose centre skip says are left out.
template <class Skip>
MeshData Grid(const std::vector<float>& xs, const std::vector<float>& zs, float uvSize, Skip skip)
{
    // The vertices are row-major, one row per z, so the vertex at (row, column) has index row ×
    // columns + column. With 3 columns, the cell at row 1, column 1 has a = 4, b = 5, c = 7 and d
    // = 8.
    MeshData data;
    const int columns = int(xs.size());
    for (float z : zs) {
        for (float x : xs) {
            data.AddVertex(Ground(x, z), Vector2(x / uvSize, z / uvSize));
        }
    }
    for (int row = 0; row + 1 < int(zs.size()); ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            // The cell is tested at its centre, so a skipped region removes whole cells. Its
            // vertices stay in the mesh unreferenced.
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

// Rounds the count of steps to the nearest whole number and spreads them evenly, so both ends are
// always included. Steps(-60, 60, 2) gives 61 values; a range of 340 with a step of 20 gives 18.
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
    // Three bands of rows: every 2 units down to 11 units before the lip, every 0.5 up to 4.5
    // units past it so the ramp and drop curves are resolved, then every 2 units again to
    // trackMaxZ.
    const float kickerZ = L().kickerZ;
    std::vector<float> rows;
    for (float z = kTrackMinZ; z < kickerZ - kKickerLength - 2.0f; z += 2.0f) {
        rows.push_back(z);
    }
    for (float z = kickerZ - kKickerLength - 2.0f; z < kickerZ + kKickerDrop + 2.0f; z += 0.5f) {
        rows.push_back(z);
    }
    for (float z = kickerZ + kKickerDrop + 2.0f; z < L().trackMaxZ + 0.5f; z += 2.0f) {
        rows.push_back(z);
    }
    return rows;
}

// Name, effect and material are set before BuildSlices, which divides the mesh into cells of the
// given size.
Pointer<SlicedMesh> Sliced(const char* name, const MeshData& data, Effect* effect, MaterialState* material, float cell)
{
    Pointer<SlicedMesh> mesh = new SlicedMesh(new Vector3Array(data.vertices), new IntArray(data.indices), true);
    mesh->SetName(name);
    mesh->SetEffect(effect);
    mesh->SetGlobalState(material);
    mesh->BuildSlices(cell);
    return mesh;
}

// A new material on each call, so the track and world meshes each hold their own.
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
    // 61 columns 2 units apart across ±60. No cell is skipped, and the snow texture repeats every
    // 10 world units.
    const MeshData data = Grid(Steps(-kTrackHalfWidth, kTrackHalfWidth, 2.0f), TrackRows(), 10.0f, [](float, float) { return false; });
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    return Sliced("trackShape", data, TextureEffect({FileTexture("demo_snow", "textures\\demo\\snow.jpg")}, uv),
                  SnowMaterial(), 20.0f);
}

// Columns every 20 units out to ±400 with 10 units across the track band, and rows likewise from
// 300 uphill to 360 past trackMaxZ. Each Steps call repeats the previous call's last value, so the
// x > back() and z > back() tests drop the shared boundary.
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
    for (float z : Steps(kTrackMinZ, L().trackMaxZ, 10.0f)) {
        if (z > zs.back()) {
            zs.push_back(z);
        }
    }
    for (float z : Steps(L().trackMaxZ, L().trackMaxZ + 360.0f, 20.0f)) {
        if (z > zs.back()) {
            zs.push_back(z);
        }
    }
    const MeshData data = Grid(xs, zs, 80.0f, [](float x, float z) {
        // Leaves out the cells the track mesh covers, so the two meshes do not overlap there.
        return Math::FAbs(x) < kTrackHalfWidth && z > kTrackMinZ && z < L().trackMaxZ;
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
    // The rectangle of the track mesh with uv 0..1 over it; culled, so it only carries its
    // placement.
    MeshData data;
    data.AddQuad(Ground(-kTrackHalfWidth, L().trackMaxZ), Ground(kTrackHalfWidth, L().trackMaxZ),
                 Ground(kTrackHalfWidth, kTrackMinZ), Ground(-kTrackHalfWidth, kTrackMinZ), {0, 1}, {1, 1}, {1, 0},
                 {0, 0});
    Pointer<TriMesh> mesh = MakeMesh("terrainMapShape", data, nullptr, nullptr);
    mesh->SetCulled(true);
    return mesh;
}

// z of the track curve's point at an arc length along the slope (the curve is straight in x-z).
float ZAtLength(float length)
{
    // The track's straight line runs at 15° down the slope, so arc length projects onto z by cos
    // 15°. A gate 100 along lies about 96.6 units of z past kCurveStartZ.
    return kCurveStartZ + length * Math::Cos(15.0f * Math::DEG_TO_RAD);
}

Pointer<SegmentedCurve> Curve(const char* name, const std::vector<Vector3>& points, float spacing = 1.0f)
{
    BSplineCurve3 spline;
    // The degree is capped at one less than the point count, so two points give a straight
    // segment. At least two points are needed.
    spline.Create(points.data(), int(points.size()), std::min(3, int(points.size()) - 1), false, true);
    Pointer<SegmentedCurve> curve = new SegmentedCurve;
    curve->SetName(name);
    curve->SetCurve(spline, spacing);
    return curve;
}

// Points on the ground along a straight line in x-z, every step units.
std::vector<Vector3> GroundLine(float x0, float z0, float x1, float z1, float step, float lift = 0.0f)
{
    // At least one step, so there are always at least two points, spaced evenly and no farther
    // apart than step. A length of 10 with a step of 3 gives 4 steps of 2.5 and 5 points.
    const float length = Math::Sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
    const int count = std::max(1, int(Math::Ceil(length / step)));
    std::vector<Vector3> points;
    for (int i = 0; i <= count; ++i) {
        const float t = float(i) / float(count);
        points.push_back(Ground(x0 + (x1 - x0) * t, z0 + (z1 - z0) * t, lift));
    }
    return points;
}

// Points on the ground along the piste, off its middle by off, every step units of z.
std::vector<Vector3> EdgeLine(float off, float z0, float z1, float step)
{
    // Like GroundLine but stepping in z only, with x following the piste's middle through Across.
    const float length = Math::FAbs(z1 - z0);
    const int count = std::max(1, int(Math::Ceil(length / step)));
    std::vector<Vector3> points;
    for (int i = 0; i <= count; ++i) {
        const float t = float(i) / float(count);
        points.push_back(Across(off, z0 + (z1 - z0) * t));
    }
    return points;
}

// The node is placed on the ground at (x, z), and the meshes are built in its local space from
// there. The sign of outward picks the side the panel and its outer stick extend to.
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
    // Double-sided so the panel shows both uphill and downhill.
    panel.MakeDoubleSided();
    data.Append(panel);
    data.AddTube(Vector3(outward * 1.0f, -0.2f, 0), Vector3(outward * 1.0f, 1.8f, 0), 0.02f, 0.015f, 6);
    const ColorRGBA colour = red ? ColorRGBA(0.85f, 0.1f, 0.08f, 1) : ColorRGBA(0.1f, 0.25f, 0.85f, 1);
    pole->AttachChild(MakeMesh((std::string(name) + "Shape").c_str(), data, nullptr, Material(colour, 0.6f, 0.3f, 20)));
    return pole;
}

// The middle of gate i on the ground (x, z): on the straight track's fall line at its length, on
// a winding track at its z, off the piste's middle towards the outside of the bend.
Vector2 GateMiddle(size_t i)
{
    // On a straight track the gate values are arc lengths along the slope. On a winding track they
    // are z values.
    const Layout& layout = L();
    if (layout.bends == 0) {
        return Vector2(0.0f, ZAtLength(layout.gates[i]));
    }
    const float z = layout.gates[i];
    // Scaling the centre's offset pushes the gate further from x = 0. With C = 8 and gateOutside
    // 0.3 the middle lies at x = 10.4.
    return Vector2(C(z) * (1.0f + layout.gateOutside), z);
}

// Two poles per gate, half a gate width either side of its middle, each with its panel outward.
// Colours alternate, starting red at gate 1.
Pointer<Node> Flags()
{
    Pointer<Node> flags = new Node;
    flags->SetName("flags");
    const float half = L().gateHalfWidth;
    for (size_t gate = 0; gate < L().gates.size(); ++gate) {
        const Vector2 middle = GateMiddle(gate);
        const bool red = gate % 2 == 0;
        const std::string base = "gate" + std::to_string(gate + 1);
        flags->AttachChild(GatePole((base + "_left").c_str(), middle.x + half, middle.y, red, 1.0f));
        flags->AttachChild(GatePole((base + "_right").c_str(), middle.x - half, middle.y, red, -1.0f));
    }
    return flags;
}

// A band of quads standing on the ground along a line of points, from lift to lift + height.
MeshData Band(const std::vector<Vector3>& points, float lift, float height, float uPerUnit)
{
    // u grows with the distance along the line, so the texture keeps its scale on uneven spacing.
    // At 0.5 per unit it repeats every 2 units.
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
    // The net is blended, alpha-tested and drawn with culling off, so it shows from both sides. A
    // post stands at every third point, which is about every 9 units for the 3-unit lines
    // BuildScene passes.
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
    // Pixels with alpha at or below 0.05 are discarded rather than blended.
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
Pointer<TriMesh> Banner(const char* name, float off, float z, float length, float v0, float v1, Node* parent)
{
    // side is +1 right of the middle, −1 otherwise. It picks the corner order so the textured face
    // looks towards the piste, and which way the back is pushed.
    const float side = off > 0 ? 1.0f : -1.0f;
    const Vector3 a = Across(off, z - length * 0.5f), b = Across(off, z + length * 0.5f);
    MeshData data;
    const float bottom = 0.5f, top = 1.7f;
    // Front towards the piste: counter-clockwise seen from -side x.
    const Vector3 p0 = side > 0 ? a : b, p1 = side > 0 ? b : a;
    data.AddQuad(p0 + Vector3(0, bottom, 0), p1 + Vector3(0, bottom, 0), p1 + Vector3(0, top, 0),
                 p0 + Vector3(0, top, 0), {0, v1}, {1, v1}, {1, v0}, {0, v0});
    // The back of the banner, plain.
    MeshData back;
    // The back sits 0.02 further out with reversed winding, and every corner takes the single uv
    // (0.02, 0.02), so it shows one texel colour.
    back.AddQuad(p1 + Vector3(side * 0.02f, bottom, 0), p0 + Vector3(side * 0.02f, bottom, 0),
                 p0 + Vector3(side * 0.02f, top, 0), p1 + Vector3(side * 0.02f, top, 0), {0.02f, 0.02f},
                 {0.02f, 0.02f}, {0.02f, 0.02f}, {0.02f, 0.02f});
    data.Append(back);
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    Pointer<TriMesh> banner = MakeMesh(name, data, TextureEffect({FileTexture("ad_banner", "textures\\demo\\banner.jpg")}, uv),
                                       Material(ColorRGBA(1, 1, 1, 1), 0.8f));
    // The posts go straight into parent, while the banner mesh is returned for the caller to
    // attach; parent must not be null.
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
    // Centred at x = 0, which matches the piste's middle because Centre is 0 at z ≤ kCurveStartZ
    // and at z ≥ finishZ. The front face lies at z and the back 0.05 behind it with opposite
    // winding.
    Pointer<Node> arch = new Node;
    arch->SetName(name);
    const float half = kPisteHalfWidth + 1.5f;
    const float ground = Height(L(), 0, z);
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
        // Each uv set copies the base uvs and remaps v into its range. For {0.5, 1.0}, v = 1
        // becomes 1.0 and v = 0 becomes 0.5, showing the texture's lower half.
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
        posts.AddTube(Vector3(x, Height(L(), x, z) - 0.3f, z), Vector3(x, ground + top + 0.2f, z), 0.15f, 0.12f, 10);
    }
    arch->AttachChild(MakeMesh((std::string(name) + "_postsShape").c_str(), posts, nullptr,
                               Material(ColorRGBA(0.8f, 0.1f, 0.1f, 1), 0.6f, 0.4f, 30)));
    return arch;
}

// Blue dye lines along the piste's edges and orange ones across the kicker's lip, just above the snow.
Pointer<TriMesh> Markers()
{
    // Dashes 2 units long every 4 units along both edges, half a unit outside the piste. They are
    // placed with Across, so they follow the bends.
    MeshData data;
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * (kPisteHalfWidth + 0.5f);
        for (float z = 2.0f; z < L().runoutEndZ; z += 4.0f) {
            data.AddQuad(Across(x - 0.1f, z + 2.0f, 0.03f), Across(x + 0.1f, z + 2.0f, 0.03f),
                         Across(x + 0.1f, z, 0.03f), Across(x - 0.1f, z, 0.03f), {0, 0}, {1, 0}, {1, 1}, {0, 1});
        }
    }
    const float kickerZ = L().kickerZ, finishZ = L().finishZ;
    // Nine dashes 0.6 wide at x = −4.5, −3.5 … 3.5, a quarter unit deep on the uphill side of the
    // lip.
    for (float x = -4.5f; x < 4.5f; x += 1.0f) {
        data.AddQuad(Across(x, kickerZ, 0.03f), Across(x + 0.6f, kickerZ, 0.03f), Across(x + 0.6f, kickerZ - 0.25f, 0.03f),
                     Across(x, kickerZ - 0.25f, 0.03f), {0, 0}, {1, 0}, {1, 1}, {0, 1});
    }
    // The finish line.
    data.AddQuad(Ground(-kPisteHalfWidth, finishZ + 0.2f, 0.03f), Ground(kPisteHalfWidth, finishZ + 0.2f, 0.03f),
                 Ground(kPisteHalfWidth, finishZ - 0.2f, 0.03f), Ground(-kPisteHalfWidth, finishZ - 0.2f, 0.03f),
                 {0, 0}, {1, 0}, {1, 1}, {0, 1});
    auto* material = Material(ColorRGBA(0.15f, 0.3f, 0.9f, 1), 0.8f);
    material->Emissive = ColorRGBA(0.05f, 0.1f, 0.3f, 1);
    return MakeMesh("markersShape", data, nullptr, material);
}

// A chair lift up the hill beside the piste: pylons, the cable and chairs.
Pointer<Node> Lift(Pointer<SegmentedCurved>& cable)
{
    // One pylon every 50 units from z = −30 to 20 before trackMaxZ. The cable runs 1.4 units out
    // from each pylon top, with two chairs per span at its thirds. The cable points also become a
    // degree-1 spline in double precision, returned through cable for BuildScene's top-level list.
    Pointer<Node> lift = new Node;
    lift->SetName("lift");
    auto* depth = new ZBufferState;
    lift->SetGlobalState(depth);
    MeshData pylons, wire, chairs;
    std::vector<Vector3d> cablePoints;
    const float height = 9.0f;
    for (float z = -30.0f; z <= L().trackMaxZ - 20.0f; z += 50.0f) {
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
    // A flat shape of the radar in its colour, seen from either side.
    auto attach = [&](const char* name, MeshData& data, const ColorRGBA& colour) {
        // Both faces so the map shows whichever way the radar turns it. Culled and tinted only by
        // a ColorState, with no material.
        data.MakeDoubleSided();
        Pointer<TriMesh> mesh = MakeMesh(name, data, nullptr, nullptr);
        auto* tint = new ColorState;
        tint->Color = colour;
        mesh->SetGlobalState(tint);
        mesh->SetCulled(true);
        radar->AttachChild(mesh);
    };
    auto add = [&](const char* name, float x0, float z0, float x1, float z1, const ColorRGBA& colour) {
        MeshData data;
        data.AddQuad(Vector3(x0, 0, z1), Vector3(x1, 0, z1), Vector3(x1, 0, z0), Vector3(x0, 0, z0), {0, 0}, {1, 0},
                     {1, 1}, {0, 1});
        attach(name, data, colour);
    };
    const float finishZ = L().finishZ;
    // A straight track is one rectangle. A winding one is strips following C, one quad per 5 units
    // of z.
    if (L().bends == 0) {
        add("radar_pisteShape", -kPisteHalfWidth, kCurveStartZ, kPisteHalfWidth, L().runoutEndZ, ColorRGBA(0.85f, 0.92f, 1.0f, 1));
        add("radar_lineShape", -1.0f, kCurveStartZ, 1.0f, finishZ, ColorRGBA(0.3f, 0.5f, 0.9f, 1));
    } else {
        // A winding piste: one strip of it, and of its line, every few units.
        auto strip = [&](const char* name, float half, float z0, float z1, const ColorRGBA& colour) {
            MeshData data;
            // Stops once less than 0.01 remains, so float drift cannot add a sliver strip; the
            // last strip is clipped to z1.
            for (float z = z0; z < z1 - 0.01f; z += 5.0f) {
                const float zn = std::min(z + 5.0f, z1);
                data.AddQuad(Vector3(C(z) - half, 0, z), Vector3(C(z) + half, 0, z), Vector3(C(zn) + half, 0, zn),
                             Vector3(C(zn) - half, 0, zn), {0, 0}, {1, 0}, {1, 1}, {0, 1});
            }
            attach(name, data, colour);
        };
        strip("radar_pisteShape", kPisteHalfWidth, kCurveStartZ, L().runoutEndZ, ColorRGBA(0.85f, 0.92f, 1.0f, 1));
        strip("radar_lineShape", 1.0f, kCurveStartZ, finishZ, ColorRGBA(0.3f, 0.5f, 0.9f, 1));
    }
    add("radar_finishShape", -kPisteHalfWidth, finishZ - 2.0f, kPisteHalfWidth, finishZ + 2.0f, ColorRGBA(0.9f, 0.1f, 0.1f, 1));
    const float half = L().gateHalfWidth;
    for (size_t gate = 0; gate < L().gates.size(); ++gate) {
        const Vector2 middle = GateMiddle(gate);
        const float x = middle.x, z = middle.y;
        // One 3 × 3 square at each pole of each gate, every square under the same name.
        add("radar_gateShape", x - half - 1.5f, z - 1.5f, x - half + 1.5f, z + 1.5f, ColorRGBA(0.9f, 0.2f, 0.1f, 1));
        add("radar_gateShape", x + half - 1.5f, z - 1.5f, x + half + 1.5f, z + 1.5f, ColorRGBA(0.9f, 0.2f, 0.1f, 1));
    }
    return radar;
}

// A single start beep, not looped, 2 units above the ground just uphill of kCurveStartZ. It is
// heard from its minimum distance of 5 out to 500.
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
    // Looks from up and to the right of z = 30 down the hill to z = 150. The frustum's
    // half-extents, 0.55 by 0.4125, give a 4:3 view.
    AimCamera(*camera, Vector3(28.0f, Height(L(), 0, 30.0f) + 22.0f, 30.0f), Vector3(-4.0f, Height(L(), 0, 150.0f), 150.0f));
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    return camera;
}

} // namespace

namespace {

// Points on the ground along the piste's middle (lifted), from z0 to z1 every step.
std::vector<Vector3> MiddleLine(float z0, float z1, float step, float lift = 0.0f, float off = 0.0f)
{
    std::vector<Vector3> points;
    // At least one step, so even a short or reversed range gives two points. Each point is lifted
    // and shifted off the middle by off.
    const int count = std::max(1, int(Math::Ceil((z1 - z0) / step)));
    for (int i = 0; i <= count; ++i) {
        points.push_back(Across(off, z0 + (z1 - z0) * float(i) / float(count), lift));
    }
    return points;
}

// A box from z0 to z1 along the piste's middle, tilted with the ground between its ends.
Box3 AlongBox(float z0, float z1, float halfWidth, float halfHeight)
{
    // The box spans the middle line between z0 and z1, with half-length half their distance plus
    // 2. For a straight 15° drop, along is (0, −sin, cos), and along × across gives the up axis
    // (0, cos, sin), the same as slopeBox's.
    const Vector3 a = Across(0, z0), b = Across(0, z1);
    Vector3 along = b - a;
    const float length = along.Length();
    along = along / length;
    const Vector3 across(1, 0, 0);
    const Vector3 up = along.Cross(across);
    return Box3((a + b) * 0.5f, across, up.Normalized(), along, halfWidth, halfHeight, 0.5f * length + 2.0f);
}

// The racing shots of a winding track: stretches of about 100 units, each with the next look
// (riding beside the piste, a fixed place below zooming, high above the side, low ahead looking
// back), the kicker from below it; the finish's run-out from below.
template <class Shot>
void WindingShots(Shot shot)
{
    const Layout& layout = L();
    // The boxes reach half the track mesh's width plus the bend amplitude, so they cover the piste
    // at its widest swing.
    const float width = kTrackHalfWidth * 0.5f + layout.bendAmplitude;
    const float end = layout.finishZ + 8.0f;
    // Splits −6 to 8 past the finish into stretches of about 100 units, at least one. A finish at
    // 1200 gives 1214 / 100 → 12 stretches of about 101.2. Every stretch after the first starts 4
    // units early, so the boxes overlap.
    const int stretches = std::max(1, int(Math::Floor((end + 6.0f) / 100.0f)));
    const float step = (end + 6.0f) / float(stretches);
    for (int i = 0; i < stretches; ++i) {
        const float z0 = -6.0f + step * float(i) - (i > 0 ? 4.0f : 0.0f);
        const float z1 = -6.0f + step * float(i + 1);
        const std::string name = "stretch" + std::to_string(i + 1);
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        // A stretch holding the kicker gets the fixed, zooming camera from below the lip instead
        // of its turn in the four-look cycle.
        const bool kicker = layout.kickerZ >= z0 && layout.kickerZ < z1;
        if (kicker) {
            Pointer<ReplayCamera> camera = shot(name.c_str(), AlongBox(z0, z1, width, 25.0f),
                                                Across(-11.0f, layout.kickerZ + 14.0f, 1.2f), 0, 1);
            camera->ZoomFactor = 4.0f;
            camera->FieldOfViewRate = 40.0f;
            continue;
        }
        // i % 4 picks the look; side flips each stretch, so riding and high cameras change sides
        // along the run.
        switch (i % 4) {
        case 0: {
            Pointer<ReplayCamera> camera = shot(name.c_str(), AlongBox(z0, z1, width, 25.0f), Across(side * 12.0f, z0, 3.0f), 0, 1);
            camera->GuideCurve = Curve((name + "_guideShape").c_str(), MiddleLine(z0 + 5.0f, z1, 3.0f)).Get();
            camera->CameraPath = Curve((name + "_pathShape").c_str(), MiddleLine(z0, z1 + 4.0f, 4.0f, 3.0f, side * 12.0f)).Get();
            break;
        }
        case 1: {
            Pointer<ReplayCamera> camera = shot(name.c_str(), AlongBox(z0, z1, width, 25.0f),
                                                Across(side * 14.0f, z1 - 10.0f, 1.5f), 0, 1);
            camera->ZoomFactor = 3.0f;
            break;
        }
        case 2: {
            Pointer<ReplayCamera> camera = shot(name.c_str(), AlongBox(z0, z1, width, 25.0f), Across(side * 18.0f, z0, 12.0f), 2, 1);
            camera->ViewDirection = Vector3(side * 18.0f, 12.0f, -6.0f);
            camera->GuideCurve = Curve((name + "_guideShape").c_str(), MiddleLine(z0, z1, 3.0f)).Get();
            camera->CameraPath = Curve((name + "_pathShape").c_str(), MiddleLine(z0, z1, 4.0f, 12.0f, side * 18.0f)).Get();
            break;
        }
        default: {
            Pointer<ReplayCamera> camera = shot(name.c_str(), AlongBox(z0, z1, width, 25.0f), Across(-side * 9.0f, z0, 1.5f), 1, 1);
            camera->GuideCurve = Curve((name + "_guideShape").c_str(), MiddleLine(z0, z1, 3.0f)).Get();
            // The path runs 60 units past the stretch so the camera can stay ahead of the skier
            // and look back.
            camera->CameraPath = Curve((name + "_pathShape").c_str(), MiddleLine(z0, z1 + 60.0f, 4.0f, 1.5f, -side * 9.0f)).Get();
            break;
        }
        }
    }
    // Mask 2 and priority 2 set the run-out shot apart from the racing shots, which use mask 1 and
    // priority 1.
    Pointer<ReplayCamera> finish = shot("finish", AlongBox(layout.finishZ - 10.0f, layout.trackMaxZ, 40.0f, 25.0f),
                                        Ground(7.0f, layout.finishZ + 55.0f, 1.8f), 0, 2);
    finish->Priority = 2;
    finish->ZoomFactor = 3.0f;
}

} // namespace

float Centre(const Layout& layout, float z)
{
    // Straight before the curve starts and from the finish on, and straight throughout when there
    // are no bends.
    if (layout.bends == 0 || z <= kCurveStartZ || z >= layout.finishZ) {
        return 0.0f;
    }
    const float t = (z - kCurveStartZ) / (layout.finishZ - kCurveStartZ);
    // bends half sine waves between the start and the finish. With 8 bends, t = 1/16 is the first
    // bend's peak, at the full amplitude, and t = 1 gives sin 8π = 0, so the piste meets the
    // straight finish.
    return layout.bendAmplitude * Math::Sin(float(layout.bends) * Math::PI * t);
}

float Height(const Layout& layout, float x, float z)
{
    // Opens its own scope, so it can be called with any layout from outside a builder.
    LayoutScope scope(layout);
    return Profile(z) + Bank(x, z) + Kicker(x, z) + Mountains(x, z);
}

std::vector<Pointer<Object>> BuildScene(const Layout& layout)
{
    LayoutScope scope(layout);
    const float finishZ = layout.finishZ, runoutEndZ = layout.runoutEndZ;
    std::vector<Vector3> line;
    // The racing line follows the piste's middle every 2 units from kCurveStartZ to the finish,
    // and becomes the curve at index 1 of the returned list.
    for (float z = kCurveStartZ; z < finishZ + 0.5f; z += 2.0f) {
        line.push_back(Ground(C(z), z));
    }
    Pointer<SegmentedCurve> trackCurve = Curve("trackCurveShape", line, 0.5f);

    Pointer<Node> root = new Node;
    root->SetName(layout.name);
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
    // Scales the banners' z places to this layout's finish. A finish twice kFinishZ puts the first
    // banner at 160.
    const float along = finishZ / kFinishZ;
    banners->AttachChild(Banner("bannersCollShape1", kFenceX + 1.5f, 80.0f * along, 6.0f, 0.0f, 0.5f, banners));
    banners->AttachChild(Banner("bannersCollShape2", -(kFenceX + 1.5f), 180.0f * along, 6.0f, 0.5f, 1.0f, banners));
    banners->AttachChild(Banner("bannersCollShape3", kFenceX + 1.5f, 270.0f * along, 6.0f, 0.0f, 1.0f, banners));
    root->AttachChild(banners);

    Texture* finish = FileTexture("demo_finish", "textures\\demo\\finish.jpg");
    finish->WrapS = finish->WrapT = 0;
    root->AttachChild(Arch("finish", "finish_banner", finishZ, finish, {{"uvset0", {0.0f, 0.5f}}, {"uvset1", {0.5f, 1.0f}}}));
    Texture* start = FileTexture("demo_start", "textures\\demo\\start.jpg");
    start->WrapS = start->WrapT = 0;
    root->AttachChild(Arch("start", "start_banner", kCurveStartZ - 1.5f, start, {{"base", {0.0f, 1.0f}}}));

    // The right fence stops 4 units before the finish, where the ad boards carry on straight at x
    // = kFenceX. The left fence runs 4 units past the run-out, and a taller net hangs across 30
    // units beyond it.
    const std::vector<Vector3> rightFence = EdgeLine(kFenceX, 10.0f, finishZ - 4.0f, 3.0f);
    const std::vector<Vector3> leftFence = EdgeLine(-kFenceX, 10.0f, runoutEndZ + 4.0f, 3.0f);
    const std::vector<Vector3> boards = GroundLine(kFenceX, finishZ, kFenceX, runoutEndZ + 4.0f, 3.0f);
    const std::vector<Vector3> hanging = GroundLine(-30.0f, runoutEndZ + 30.0f, 30.0f, runoutEndZ + 30.0f, 3.0f);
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
    // Updates the node tree once, after every child is attached.
    root->UpdateGS();

    // The scene root comes first, then the racing line, the finish curve, the collider curves and
    // the lift cable.
    std::vector<Pointer<Object>> top = {root.Get()};
    top.push_back(trackCurve.Get());
    top.push_back(Curve("finish_curveShape1", GroundLine(0, finishZ, 0, finishZ + 45.0f, 3.0f)).Get());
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

std::vector<Pointer<Object>> BuildReplayCameras(const Layout& layout)
{
    LayoutScope scope(layout);
    std::vector<Pointer<Object>> shots;
    const float c = Math::Cos(15.0f * Math::DEG_TO_RAD), s = Math::Sin(15.0f * Math::DEG_TO_RAD);
    // Boxes that lie along the slope: across, up from the slope, down the slope.
    auto slopeBox = [&](float z0, float z1, float halfWidth, float halfHeight) {
        const float zm = 0.5f * (z0 + z1);
        return Box3(Ground(0, zm), Vector3(1, 0, 0), Vector3(0, c, s), Vector3(0, -s, c), halfWidth, halfHeight,
                    0.5f * (z1 - z0) / c + 2.0f);
    };
    auto guide = [&](const char* name, float z0, float z1) { return Curve(name, GroundLine(0, z0, 0, z1, 3.0f)); };
    // Each camera is appended to shots as it is made and gets the shared defaults. Callers then
    // change only the fields their look needs.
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
    // A narrower view than the racing shots' 55 and priority 0, below their 1.
    start->FieldOfView = start->TargetFieldOfView = 45.0f;
    start->Priority = 0;

    // A winding track replaces all the fixed-z shots below with its per-stretch shots. The start
    // shot is kept either way.
    if (layout.bends != 0) {
        WindingShots(shot);
        return shots;
    }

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
    Pointer<ReplayCamera> finish = shot("finish", slopeBox(kFinishZ - 10.0f, L().trackMaxZ, 40.0f, 25.0f),
                                        Ground(7.0f, kFinishZ + 55.0f, 1.8f), 0, 2);
    finish->Priority = 2;
    finish->ZoomFactor = 3.0f;
    return shots;
}

// The same for every layout: an ellipsoid of radius 90 with reversed winding, so its inside faces
// the camera.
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

// Only a named empty node, written so the layout's bsp file exists.
Pointer<Node> BuildBsp(const Layout& layout)
{
    Pointer<Node> bsp = new Node;
    bsp->SetName((std::string(layout.name) + "_bsp").c_str());
    return bsp;
}

// Two tree cut-outs, each a quad dipping 0.3 below its node's origin, in its own holder node.
// Pixels at or below alpha 0.5 are discarded.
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

// One row per unit of z over the track mesh, truncated. A trackMaxZ of 1290 gives 1330 rows.
int MapHeight(const Layout& layout)
{
    return int(layout.trackMaxZ - kTrackMinZ);
}

// Each pixel is sampled at its centre, and x is measured from the piste's middle at that row.
std::vector<unsigned char> TrackAreaPicture(const Layout& layout)
{
    LayoutScope scope(layout);
    const int height = MapHeight(layout);
    std::vector<unsigned char> pixels;
    for (int row = 0; row < height; ++row) {
        const float z = kTrackMinZ + (float(row) + 0.5f) * (layout.trackMaxZ - kTrackMinZ) / float(height);
        for (int column = 0; column < kMapWidth; ++column) {
            const float x = -kTrackHalfWidth + (float(column) + 0.5f) * 2.0f * kTrackHalfWidth / float(kMapWidth) - C(z);
            // Distance from the curve across the piste; before its start the distance to it.
            const float dz = z < kCurveStartZ ? kCurveStartZ - z : 0.0f;
            const float d = Math::Sqrt(x * x + dz * dz);
            // The winding curve (a smoothed B-spline) keeps a little inside its points' bends: the
            // edge comes a little nearer, so that it stays within kSkiableHalfWidth of the curve.
            const float inner = kPisteHalfWidth + 2.0f, outer = kSkiableHalfWidth + (layout.bends == 0 ? 3.0f : 2.0f);
            // Full inside inner, zero from outer on, and a linear ramp between. If inner were 10
            // and outer 14, a distance of 12 would give 127.5, stored as 127.
            const float value = d <= inner ? 255.0f : (d >= outer ? 0.0f : 255.0f * (outer - d) / (outer - inner));
            pixels.push_back(static_cast<unsigned char>(value));
        }
    }
    return pixels;
}

std::vector<unsigned char> EcoMapPicture(const Layout& layout)
{
    LayoutScope scope(layout);
    const int height = MapHeight(layout);
    Canvas canvas(kMapWidth, height, ColorRGBA(0.6f, 0.6f, 0.6f, 1));
    // Grainy grey noise; only channel 0 is kept.
    canvas.Grain(0.9f, 12, 0x7EE5);
    std::vector<unsigned char> pixels = canvas.ToChannel(0);
    for (int row = 0; row < height; ++row) {
        const float z = kTrackMinZ + (float(row) + 0.5f) * (layout.trackMaxZ - kTrackMinZ) / float(height);
        for (int column = 0; column < kMapWidth; ++column) {
            const float x = -kTrackHalfWidth + (float(column) + 0.5f) * 2.0f * kTrackHalfWidth / float(kMapWidth);
            const float ax = Math::FAbs(x - C(z));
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

// Built once on first call. It has no bends and an empty gradient list, so Profile uses the
// straight slope and its run-out.
const Layout& Short()
{
    static const Layout layout{"demo_short", kEcoMapFile, kFinishZ, kKickerZ, 302.0f, 342.0f, 390.0f, 0.0f, 0,
                               {55.0f, 105.0f, 205.0f, 255.0f}, 0.0f, 6.0f, {}};
    return layout;
}

// Built once on first call. Each slope change is spread over 40 units, and the last point at 3000
// keeps the ground flat past the run-out.
const Layout& Full()
{
    // 13 degrees, steeper (19) from 300 to 460, flatter (7) from 700 to 840, 13 again to the
    // finish at 1200, then the run-out. Eight bends, a gate at the outside of each; the kicker
    // where the piste crosses the fall line after the steep part.
    auto gradient = [](float degrees) { return Math::Tan(degrees * Math::DEG_TO_RAD); };
    static const Layout layout{
        "demo", "textures/demo/eco.png", 1200.0f, 599.0f, 1202.0f, 1242.0f, 1290.0f, 10.0f, 8,
        {73.0f, 223.0f, 374.0f, 524.0f, 674.0f, 824.0f, 975.0f, 1125.0f}, 0.3f, 5.0f,
        {{260.0f, gradient(13.0f)}, {300.0f, gradient(19.0f)}, {460.0f, gradient(19.0f)}, {500.0f, gradient(13.0f)},
         {660.0f, gradient(13.0f)}, {700.0f, gradient(7.0f)}, {840.0f, gradient(7.0f)}, {880.0f, gradient(13.0f)},
         {1202.0f, gradient(13.0f)}, {1242.0f, 0.0f}, {3000.0f, 0.0f}}};
    return layout;
}

} // namespace DemoTrack

namespace DemoTrack {

bool WriteFiles(const ContentWriter& writer)
{
    // Copies raw pointers for the writer; the Pointers in objects keep everything alive until
    // WriteStream returns.
    auto write = [&](const char* file, const std::vector<Pointer<Object>>& objects) {
        std::vector<const Object*> top;
        for (const Pointer<Object>& object : objects) {
            top.push_back(object.Get());
        }
        return writer.WriteStream(file, top);
    };
    // The trees are written once and shared by every layout.
    bool ok = write(kTreesFile, {BuildTrees().Get()});
    for (const Layout* layout : {&Full(), &Short()}) {
        const std::string scene = std::string("scene/") + layout->name + "/";
        // The write comes before && ok, so a failed file does not skip the later ones, and one
        // failure makes the whole result false.
        ok = write((scene + layout->name + ".wmof").c_str(), BuildScene(*layout)) && ok;
        ok = write((scene + layout->name + "_cam.wmof").c_str(), BuildReplayCameras(*layout)) && ok;
        ok = write((scene + "sbox.wmof").c_str(), {BuildSky().Get()}) && ok;
        ok = write((scene + layout->name + "_bsp.wmof").c_str(), {BuildBsp(*layout).Get()}) && ok;
        const std::string area = std::string("textures/") + layout->name + "/trackarea.png";
        ok = writer.WritePicture(area.c_str(), kMapWidth, MapHeight(*layout), 1, TrackAreaPicture(*layout)) && ok;
        ok = writer.WritePicture(layout->ecoMap, kMapWidth, MapHeight(*layout), 1, EcoMapPicture(*layout)) && ok;
    }
    // The track pictures are written after both layouts and fold into the same result.
    return WriteTrackPictures(writer) && ok;
}

} // namespace DemoTrack
