// The demo tracks as the race reads them: the curve through the gates and over the kicker, the
// replay shots, the skiable area and the colliders; the full track's gates off the fall line, its
// steeper and flatter parts.
#include "platform/effects/FeatureMap.h"
#include "platform/effects/ReplayCamera.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/sound/SoundNode.h"
#include "tests/tools/content/ContentFixture.h"
#include "tests/support/ShortDemoTrack.h"
#include "tools/content/DemoTrack.h"

#include <tinyxml.h>

#include <limits>
#include <map>

using namespace Du3;

namespace {

// Each test runs on the demo track "demo" and on its short variant "demo_short" unless it says
// otherwise.
class TrackContentTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Name() const { return GetParam(); }
    bool Full() const { return Name() == "demo"; }
    void SetUp() override
    {
        track = LoadObjects(("scene/" + Name() + "/" + Name()).c_str());
        ASSERT_FALSE(track.empty());
        root = DynamicCast<Node>(track[0].Get());
        ASSERT_NE(root, nullptr);
        root->UpdateGS();
        curve = FindCurve(track, "trackCurveShape");
        ASSERT_NE(curve, nullptr);
        ASSERT_GT(curve->GetLength(), 300.0f);
    }

    // The configured start position and checkpoints of the demo track; those the tests give the
    // short one.
    void ReadConfiguredTrack(int& start, std::vector<int>& checkpoints)
    {
        if (!Full()) {
            start = 0;
            checkpoints.assign(std::begin(ShortDemoTrack::kCheckpoints), std::end(ShortDemoTrack::kCheckpoints));
            return;
        }
        TiXmlDocument document;
        std::string text;
        ASSERT_TRUE(BuildData().ReadFile("AppConfig.xml", text));
        document.Parse(text.c_str());
        TiXmlElement* tracks = document.RootElement()->FirstChildElement("tracks");
        ASSERT_NE(tracks, nullptr);
        for (TiXmlElement* t = tracks->FirstChildElement("track"); t; t = t->NextSiblingElement("track")) {
            if (std::string(t->Attribute("name")) == "demo" && std::string(t->Attribute("id")) == "3") {
                start = std::stoi(t->Attribute("startposition"));
                for (TiXmlElement* c = t->FirstChildElement("checkpoints")->FirstChildElement("checkpoint"); c;
                     c = c->NextSiblingElement("checkpoint"))
                    checkpoints.push_back(std::stoi(c->Attribute("position")));
                return;
            }
        }
        FAIL() << "no track 3 \"demo\" in AppConfig.xml";
    }

    // How far p lies across the track from the curve (in x-z).
    float OffTheCurve(const Vector3& p) const
    {
        const Vector3 c = curve->GetPosition(curve->GetClosestLength(p, true));
        return Math::Sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z));
    }
    // The gates as the race pairs them: by the curve parameter of their closest length.
    std::vector<std::pair<Vector3, Vector3>> Gates() const
    {
        std::vector<std::pair<Vector3, Vector3>> gates;
        auto* flags = DynamicCast<Node>(root->GetObjectByName("flags"));
        if (!flags)
            return gates;
        std::multimap<float, Spatial*> byKey;
        for (int i = 0; i < flags->GetQuantity(); ++i) {
            Spatial* pole = flags->GetChild(i);
            const float length = curve->GetClosestLength(pole->GetWorldTranslate(), false);
            byKey.emplace(curve->GetTime(length), pole);
        }
        for (auto it = byKey.begin(); it != byKey.end();) {
            const Vector3 a = (it++)->second->GetWorldTranslate();
            if (it == byKey.end())
                break;
            const Vector3 b = (it++)->second->GetWorldTranslate();
            gates.emplace_back(a, b);
        }
        return gates;
    }
    // Where the straight line from `from` to `to` crosses the gate's line, as a fraction from pole
    // a to pole b (as the race rule computes it); NaN when it does not cross it.
    static float Crossing(const Vector3& from, const Vector3& to, const Vector3& a, const Vector3& b)
    {
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float nx = dz, nz = -dx;
        const float s0 = nx * (from.x - a.x) + nz * (from.z - a.z), s1 = nx * (to.x - a.x) + nz * (to.z - a.z);
        if (!(s0 * s1 < 0.0f))
            return std::numeric_limits<float>::quiet_NaN();
        const float t = s0 / (s0 - s1);
        const float cx = from.x + (to.x - from.x) * t, cz = from.z + (to.z - from.z) * t;
        return ((cx - a.x) * dx + (cz - a.z) * dz) / (dx * dx + dz * dz);
    }

    std::vector<Pointer<Object>> track;
    Pointer<Node> root;
    Pointer<SegmentedCurve> curve;
};

// The tests of the short straight variant only.
class ShortTrackContentTest : public TrackContentTest {};

TEST_P(TrackContentTest, StartAndCheckpointsLieOnTheCurveTheLastAtTheFinish)
{
    int start = -1;
    std::vector<int> checkpoints;
    ReadConfiguredTrack(start, checkpoints);
    // The skier counts the start in thousandths of a unit and starts one unit beyond it.
    EXPECT_EQ(start, 0);
    ASSERT_GE(checkpoints.size(), 2u);
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        EXPECT_GT(float(checkpoints[i]), (start + 1000) / 1000.0f) << i;
        EXPECT_LE(float(checkpoints[i]), curve->GetLength()) << i;
        if (i > 0) {
            EXPECT_GT(checkpoints[i], checkpoints[i - 1]);
        }
    }
    // The last one is the finish line (within a unit of the curve's end, under the banner).
    EXPECT_GT(float(checkpoints.back()), curve->GetLength() - 1.5f);
    auto* banner = DynamicCast<TriMesh>(root->GetObjectByName("finish_banner"));
    ASSERT_NE(banner, nullptr);
    const Vector3 finish = curve->GetPosition(float(checkpoints.back()));
    EXPECT_NEAR(banner->GetWorldBound().center.z, finish.z, 1.5f);
}

TEST_P(ShortTrackContentTest, FourGatesStraddleTheCurveAndTheFallLinePassesThemAndTheKicker)
{
    auto* flags = DynamicCast<Node>(root->GetObjectByName("flags"));
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->GetQuantity(), 8);
    // Paired as the race pairs them: by the curve parameter of their closest length.
    std::multimap<float, Spatial*> byKey;
    for (int i = 0; i < flags->GetQuantity(); ++i) {
        Spatial* pole = flags->GetChild(i);
        const float length = curve->GetClosestLength(pole->GetWorldTranslate(), false);
        byKey.emplace(curve->GetTime(length), pole);
    }
    std::vector<std::pair<Vector3, Vector3>> gates;
    for (auto it = byKey.begin(); it != byKey.end();) {
        const Vector3 a = (it++)->second->GetWorldTranslate();
        const Vector3 b = (it++)->second->GetWorldTranslate();
        gates.emplace_back(a, b);
    }
    ASSERT_EQ(gates.size(), 4u);

    // The skier's straight line: from its start (one unit down the curve) to the curve's end.
    const Vector3 from = curve->GetPosition(1.0f), to = curve->GetPosition(curve->GetLength());
    float previousZ = -1e9f;
    for (const auto& [a, b] : gates) {
        // The poles of a gate stand on opposite sides of the curve.
        Vector3 tangent;
        ASSERT_TRUE(curve->GetTangent(curve->GetTime(curve->GetClosestLength(a, false)), tangent));
        const Vector3 middle = curve->GetPosition(curve->GetClosestLength(a, false));
        const float sideA = (a.x - middle.x) * tangent.z - (a.z - middle.z) * tangent.x;
        const float sideB = (b.x - middle.x) * tangent.z - (b.z - middle.z) * tangent.x;
        EXPECT_LT(sideA * sideB, 0.0f);
        EXPECT_GT(Math::FAbs(a.x - b.x), 4.0f) << "a gate wide enough to ski through";
        // Where the line crosses the gate's line, as the race rule computes it: within the poles.
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float nx = dz, nz = -dx;
        const float s0 = nx * (from.x - a.x) + nz * (from.z - a.z), s1 = nx * (to.x - a.x) + nz * (to.z - a.z);
        ASSERT_LT(s0 * s1, 0.0f) << "the line crosses the gate";
        const float t = s0 / (s0 - s1);
        const float cx = from.x + (to.x - from.x) * t, cz = from.z + (to.z - from.z) * t;
        const float r = ((cx - a.x) * dx + (cz - a.z) * dz) / (dx * dx + dz * dz);
        EXPECT_GT(r, 0.2f);
        EXPECT_LT(r, 0.8f);
        EXPECT_GT(a.z, previousZ + 20.0f) << "gates spaced along the track";
        previousZ = a.z;
    }

    // Over the kicker: the ground under the line rises above the plain slope before its lip.
    std::unique_ptr<HeightMapTriMeshP2> ground = MakeGround(*root, {"trackShape", "worldShape"});
    float highest = 0.0f;
    for (float z = DemoTrack::kKickerZ - 10.0f; z < DemoTrack::kKickerZ + 1.0f; z += 0.25f) {
        const float x = from.x + (to.x - from.x) * (z - from.z) / (to.z - from.z);
        const float before = GroundHeight(*ground, x, DemoTrack::kKickerZ - 12.0f);
        const float plain = before - (z - (DemoTrack::kKickerZ - 12.0f)) * Math::Tan(15.0f * Math::DEG_TO_RAD);
        highest = std::max(highest, GroundHeight(*ground, x, z) - plain);
    }
    EXPECT_GT(highest, 0.4f);
    // Down the whole line the ground falls: no step the skier would hit beside the kicker.
    for (float length = 1.0f; length < curve->GetLength(); length += 1.0f) {
        const Vector3 p = curve->GetPosition(length);
        EXPECT_NEAR(GroundHeight(*ground, p.x, p.z), p.y, 0.2f) << "the curve lies on the snow at " << length;
    }
}

TEST_P(TrackContentTest, EveryCurvePointIsInARacingShotAndTheStartInTheStartShot)
{
    std::vector<Pointer<Object>> shots = LoadObjects(("scene/" + Name() + "/" + Name() + "_cam").c_str());
    ASSERT_GE(shots.size(), 4u);
    const ReplayCamera* start = nullptr;
    std::vector<const ReplayCamera*> racing;
    bool finishing = false;
    std::set<int> lookModes;
    for (const Pointer<Object>& object : shots) {
        auto* shot = DynamicCast<ReplayCamera>(object.Get());
        ASSERT_NE(shot, nullptr);
        lookModes.insert(shot->LookMode);
        if (shot->GetName() == String("start"))
            start = shot;
        if (shot->ModeMask & 1)
            racing.push_back(shot);
        finishing = finishing || (shot->ModeMask & 2);
        // A path goes with a guide curve, both of the game's curve class.
        if (shot->CameraPath) {
            EXPECT_NE(DynamicCast<SegmentedCurve>(shot->CameraPath.Get()), nullptr);
            EXPECT_NE(DynamicCast<SegmentedCurve>(shot->GuideCurve.Get()), nullptr);
        }
    }
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(finishing);
    EXPECT_EQ(lookModes, (std::set<int>{0, 1, 2}));
    Vector3 skier = curve->GetPosition(1.0f) + Vector3(0, 0.1f, 0);
    EXPECT_TRUE(start->Box.Contains(skier));
    for (int i = 0; i < curve->GetSampleQuantity(); ++i) {
        const Vector3 p = curve->GetSample(i).position + Vector3(0, 0.5f, 0);
        bool covered = false;
        for (const ReplayCamera* shot : racing)
            covered = covered || shot->Box.Contains(p);
        EXPECT_TRUE(covered) << "no shot films " << p.x << " " << p.y << " " << p.z;
    }
}

TEST_P(TrackContentTest, TheSkiableAreaFollowsTheDistanceFromTheCurve)
{
    auto* mapMesh = DynamicCast<TriMesh>(root->GetObjectByName("terrainMapShape"));
    ASSERT_NE(mapMesh, nullptr);
    FeatureMap area(("textures/" + Name() + "/trackarea.png").c_str(), BuildData(), mapMesh);
    ASSERT_TRUE(area.IsValid());
    for (float length = 0.0f; length <= curve->GetLength(); length += 5.0f) {
        const Vector3 p = curve->GetPosition(length);
        for (float off : {0.0f, 10.0f, 19.5f, -19.5f}) {
            EXPECT_GE(area.GetFeature(p.x + off, p.z), 128) << length << " " << off;
        }
        for (float off : {25.5f, -25.5f, 40.0f, -50.0f}) {
            EXPECT_LT(area.GetFeature(p.x + off, p.z), 128) << length << " " << off;
        }
    }
    // The trees stay off the piste.
    FeatureMap trees(Full() ? DemoTrack::Full().ecoMap : DemoTrack::Short().ecoMap, BuildData(), mapMesh);
    ASSERT_TRUE(trees.IsValid());
    for (float length = 0.0f; length <= curve->GetLength(); length += 5.0f) {
        const Vector3 p = curve->GetPosition(length);
        EXPECT_EQ(trees.GetFeature(p.x + 20.0f, p.z), 0);
        EXPECT_EQ(trees.GetFeature(p.x - 20.0f, p.z), 0);
    }
}

// The colliders the skier builds: banner boxes at least 0.6 thick and curve pieces at most 3 long.
TEST_P(TrackContentTest, BannersAndCollisionCurvesAreWhereTheSkierLooksForThem)
{
    int banners = 0;
    for (int i = 1; i < 500; ++i) {
        auto* banner = DynamicCast<TriMesh>(root->GetObjectByName(("bannersCollShape" + std::to_string(i)).c_str()));
        if (!banner)
            break;
        ++banners;
        Texture* texture = banner->GetEffect() ? banner->GetEffect()->GetTexture(0) : nullptr;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetName(), String("ad_banner"));
        // Beside the piste, clear of the skier's line.
        EXPECT_GT(OffTheCurve(banner->GetWorldBound().center), DemoTrack::kPisteHalfWidth + 1.0f);
    }
    EXPECT_EQ(banners, 3);
    const std::vector<std::pair<const char*, int>> families = {{"nets_curveShape", 2}, {"nets_hanging_curveShape", 1},
                                                               {"boards_curveShape", 1}};
    for (const auto& [family, count] : families) {
        int found = 0;
        for (int i = 1; i <= 100; ++i) {
            Pointer<SegmentedCurve> c = FindCurve(track, (std::string(family) + std::to_string(i)).c_str());
            if (!c)
                break;
            ++found;
            EXPECT_GT(c->GetLength(), 3.0f);
            // The fences beside the piste stay off it; the hanging net closes the run-out beyond
            // the finish glide.
            for (float s = 0; s <= c->GetLength(); s += 1.0f) {
                if (std::string(family) == "nets_hanging_curveShape")
                    EXPECT_GT(c->GetPosition(s).z, FindCurve(track, "finish_curveShape1")->GetEndPoint().z + 10.0f);
                else
                    EXPECT_GT(OffTheCurve(c->GetPosition(s)), DemoTrack::kPisteHalfWidth) << family << i;
            }
        }
        EXPECT_EQ(found, count) << family;
    }
    // The finish glide starts at the finish.
    Pointer<SegmentedCurve> finish = FindCurve(track, "finish_curveShape1");
    ASSERT_NE(finish, nullptr);
    EXPECT_LT((finish->GetPosition(0) - curve->GetEndPoint()).Length(), 2.0f);
    EXPECT_GT(finish->GetLength(), 20.0f);
}

// A body sliding straight down with the racing skier's resistances at their highest (the untuned
// forward friction, the ground and air drag with accelerate held) and its start push reaches the
// finish in well under a minute, flying off the kicker and landing again.
TEST_P(ShortTrackContentTest, ASkierHoldingAccelerateFinishesWellUnderAMinute)
{
    std::unique_ptr<HeightMapTriMeshP2> ground = MakeGround(*root, {"trackShape", "worldShape"});
    const float dt = 0.01f;
    Vector3 position = curve->GetPosition(1.0f);
    position.y = GroundHeight(*ground, position.x, position.z) + 0.1f;
    Vector3 velocity;
    float time = 0.0f, flight = 0.0f, longestFlight = 0.0f;
    while (curve->GetClosestLength(position, false) < curve->GetLength() && time < 120.0f) {
        Vector3 normal;
        int feature = 0;
        const float floor = ground->GetHeight(position.x, position.z, true, normal, feature) + 0.1f;
        Vector3 acceleration(0, -9.81f, 0);
        if (position.y <= floor + 0.01f) {
            // On the snow: gravity along the surface, the start push, friction and drag.
            position.y = floor;
            velocity -= normal * velocity.Dot(normal);
            acceleration -= normal * acceleration.Dot(normal);
            const float speed = velocity.Length();
            if (time < 3.2f)
                acceleration += Vector3(0, 0, 0.8f);
            if (speed > 0.0f)
                acceleration -= velocity * (0.035f + 0.002f * speed);
            longestFlight = std::max(longestFlight, flight);
            flight = 0.0f;
        } else {
            acceleration -= velocity * (0.004f * velocity.Length());
            flight += dt;
        }
        velocity += acceleration * dt;
        position += velocity * dt;
        time += dt;
        // It goes straight: nothing pushes it across the piste.
        ASSERT_LT(Math::FAbs(position.x), 1.0f) << time;
    }
    EXPECT_LT(time, 45.0f);
    EXPECT_GT(velocity.Length(), 15.0f) << "still fast at the finish";
    EXPECT_GT(longestFlight, 0.2f) << "the kicker throws it into the air";
    EXPECT_LT(longestFlight, 2.5f);
}

// The demo track's gates stand off the fall line on the outside of its bends: a skier going
// straight down misses them, one following the piste's middle passes every one within its poles.
TEST_P(TrackContentTest, TheDemoTracksGatesMakeTheSkierSteer)
{
    if (!Full())
        GTEST_SKIP() << "the short track's gates stand on the fall line";
    const std::vector<std::pair<Vector3, Vector3>> gates = Gates();
    ASSERT_GE(gates.size(), 7u);
    const Vector3 from = curve->GetPosition(1.0f);
    int missed = 0;
    float previousZ = -1e9f;
    for (const auto& [a, b] : gates) {
        const Vector3 down(from.x, from.y, a.z + 50.0f);
        const float r = Crossing(from, down, a, b);
        missed += !(r >= 0.0f && r <= 1.0f);
        // Along the curve, from a little before the gate to a little after it, the crossing is inside.
        const float length = curve->GetClosestLength((a + b) * 0.5f, false);
        const float along = Crossing(curve->GetPosition(length - 3.0f), curve->GetPosition(length + 3.0f), a, b);
        EXPECT_GT(along, 0.1f);
        EXPECT_LT(along, 0.9f);
        EXPECT_GT(Math::FAbs(a.x - b.x), 8.0f);
        EXPECT_GT(a.z, previousZ + 100.0f) << "a bend between two gates";
        previousZ = a.z;
    }
    EXPECT_EQ(missed, int(gates.size())) << "the fall line passes no gate";
    // The kicker lies on the piste: the ground rises above its run-up before the lip.
    std::unique_ptr<HeightMapTriMeshP2> ground = MakeGround(*root, {"trackShape", "worldShape"});
    const float lip = DemoTrack::Full().kickerZ;
    const Vector3 p = curve->GetPosition(curve->GetClosestLength(Vector3(0, 0, lip), true));
    const float before = GroundHeight(*ground, p.x, lip - 12.0f), atLip = GroundHeight(*ground, p.x, lip - 0.2f);
    const float slope = (GroundHeight(*ground, p.x, lip - 24.0f) - before) / 12.0f;
    EXPECT_GT(atLip - (before - slope * 11.8f), 0.4f);
    // A steeper and a flatter stretch than the slope's 13 degrees.
    float steepest = 0.0f, flattest = 1.0f;
    for (float length = 20.0f; length + 10.0f < curve->GetLength() - 20.0f; length += 10.0f) {
        const Vector3 u = curve->GetPosition(length), v = curve->GetPosition(length + 10.0f);
        const float gradient = (u.y - v.y) / Math::Sqrt((v.x - u.x) * (v.x - u.x) + (v.z - u.z) * (v.z - u.z));
        if (Math::FAbs(u.z - lip) > 15.0f) {
            steepest = std::max(steepest, gradient);
            flattest = std::min(flattest, gradient);
        }
    }
    EXPECT_GT(steepest, Math::Tan(18.0f * Math::DEG_TO_RAD));
    EXPECT_LT(flattest, Math::Tan(8.0f * Math::DEG_TO_RAD));
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackContentTest, ::testing::Values("demo", "demo_short"));
INSTANTIATE_TEST_SUITE_P(Tracks, ShortTrackContentTest, ::testing::Values("demo_short"));

} // namespace
