/*
 * Tests EcoSystem::Populate and its three group kinds on the fixtures from EcoTestScene: the
 * two-square model, a patchy grey map and the sloped ground. Each test makes its groups with
 * MakeGroup, adds them to an EcoSystem, populates, and then walks the result as root, one group
 * node per group, and the instance holders below it. The checks cover placement only on lit texels
 * and at the ground's height, capacity limits and their warning, repeatability from a seed, the
 * log lines for missing or bad inputs, attribute defaults, weight shares, scale ranges, spacing,
 * and the fan flags' controller.
 */
#include "platform/effects/EcoSystem.h"

#include "platform/effects/EcoBillboardsGroup.h"
#include "platform/effects/EcoCompoundsGroup.h"
#include "platform/effects/EcoFanflagsGroup.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "tests/platform/effects/EcoTestScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Du3;

namespace {

// 4 x 2 texels of 10 x 10 over x 0..40, z 0..20; five texels above 0 (500 square units), none in
// the first column.
std::unique_ptr<FeatureMap> PatchyMap()
{
    // Row 0 covers z 0..10 and row 1 covers z 10..20. The lit texels (200, 90, 30, 255, 255) give
    // 500 square units, so an instance area of 10 gives the capacity of 50 that
    // CountsAreBoundedByWhatTheMapHolds expects.
    return EcoMap(4, 2, {0, 200, 0, 90, 0, 30, 255, 255}, Vector2(40, 20), Vector2(0, 0));
}

// Init's result is ignored, so a group that failed to initialise is still returned; tests that
// need the result call Init themselves. The default "<group/>" names no object, so the group's
// template is the whole model.
template <class Group>
std::unique_ptr<EcoGroup> MakeGroup(Node* model, Random& random, const char* xml = "<group/>")
{
    auto element = EcoElement(xml);
    auto group = std::make_unique<Group>();
    group->Init(element->RootElement(), model, random);
    return group;
}

// One instance holder's local transform. It is compared exactly, so the repeatability test needs
// bit-identical positions, scales and turns, not near ones.
struct Placement {
    float x, y, z, scale;
    Matrix3 rotate;
    bool operator==(const Placement& o) const
    {
        return x == o.x && y == o.y && z == o.z && scale == o.scale && rotate == o.rotate;
    }
};

// Placements come in ForEachInstance order, group by group and then instance by instance, so two
// lists compare equal only if the order matches too.
std::vector<Placement> Placements(Node* root)
{
    std::vector<Placement> placements;
    ForEachInstance(root, [&placements](Node* holder) {
        const Vector3& p = holder->GetLocalTranslate();
        placements.push_back({p.x, p.y, p.z, holder->GetLocalScale(), holder->GetLocalRotate()});
    });
    return placements;
}

} // namespace

TEST(EcoSystemTest, PlacesTheAskedCountOnTheGroundOnlyWhereTheMapAllows)
{
    Pointer<Node> model = EcoModel();
    auto map = PatchyMap();
    SlopeGround ground;
    // The largest count, 500, is the capacity of 500 lit square units at an area of 1, so every
    // count can be placed in full. Count 0 checks that an empty population still makes its group
    // node.
    for (int count : {0, 1, 100, 300, 500}) {
        // A fresh generator for each count keeps the runs independent of one another.
        Random random(3);
        EcoSystem system("trees", random);
        system.AddGroup(MakeGroup<EcoBillboardsGroup>(model, random, R"(<group object="tree"/>)"));
        Pointer<Node> root = system.Populate(count, map.get(), &ground, 1.0f, 2);
        ASSERT_EQ(root->GetQuantity(), 1);
        EXPECT_EQ(root->GetChild(0)->GetName(), String("tree"));
        EXPECT_EQ(InstanceCount(root), count);
        ForEachInstance(root, [&](Node* holder) {
            const Vector3& p = holder->GetLocalTranslate();
            EXPECT_GT(map->GetFeature(p.x, p.z), 0) << p.x << ", " << p.z;
            // SlopeGround returns a height of 1 + 0.5 x, so each instance sits on the ground
            // rather than at y = 0.
            EXPECT_FLOAT_EQ(p.y, 1.0f + 0.5f * p.x);
            ASSERT_NE(DynamicCast<BillboardNode>(holder), nullptr);
            // The copy shares the template's vertices.
            auto* copy = DynamicCast<TriMesh>(holder->GetChild(0));
            ASSERT_NE(copy, nullptr);
            // GetVertices returns a pointer, so equality here means the array itself is shared,
            // not merely equal in value.
            EXPECT_EQ(copy->GetVertices(), static_cast<TriMesh*>(model->GetChild(0))->GetVertices());
        });
    }
}

TEST(EcoSystemTest, CountsAreBoundedByWhatTheMapHolds)
{
    Pointer<Node> model = EcoModel();
    auto map = PatchyMap();
    // 500 / 10 = 50. An area of 0 gives kMaxInstances instead of dividing by zero, an area near
    // the float limit gives 0, and a map without an image holds nothing.
    EXPECT_EQ(EcoSystem::GetCapacity(*map, 10.0f), 50);
    EXPECT_EQ(EcoSystem::GetCapacity(*map, 0.0f), EcoSystem::kMaxInstances);
    EXPECT_EQ(EcoSystem::GetCapacity(*map, 3e38f), 0);
    FeatureMap invalid(nullptr, Vector2(1, 1), Vector2(0, 0));
    EXPECT_EQ(EcoSystem::GetCapacity(invalid, 1.0f), 0);

    struct Case {
        int count;
        float area;
        int attempts;
        int placed;
        bool warned;
    } cases[] = {
        {300, 10.0f, 2, 50, true},
        {INT_MAX, 400.0f, 2, 1, true},
        {-5, 1.0f, 2, 0, false},
        {20, 1.0f, 0, 20, false},
        {20, 1.0f, 1000, 20, false},
        {20, std::nanf(""), 2, 20, false},
    };
    // The cases run in order: 300 asked against a capacity of 50 places 50 and warns; INT_MAX at
    // an area of 400 gives 500 / 400 = 1.25, which places 1; a negative count places nothing
    // without a warning; 0 attempts or 1000 attempts still place all 20; a NaN area places 20
    // without a warning.
    for (const Case& c : cases) {
        LogCapture log;
        Random random(1);
        EcoSystem system("trees", random);
        system.AddGroup(MakeGroup<EcoCompoundsGroup>(model, random));
        Pointer<Node> root = system.Populate(c.count, map.get(), nullptr, c.area, c.attempts);
        EXPECT_EQ(InstanceCount(root), c.placed) << c.count;
        EXPECT_EQ(log.Contains(L"instances asked, the map holds"), c.warned) << c.count;
    }
}

TEST(EcoSystemTest, TheSameGeneratorStateGivesTheSamePlacement)
{
    Pointer<Node> model = EcoModel();
    auto map = PatchyMap();
    SlopeGround ground;
    // The groups are built and added in the same order on each call, so equal seeds start from the
    // same generator state.
    auto populate = [&](uint64_t seed) {
        Random random(seed);
        EcoSystem system("mixed", random);
        // A scale range and a second group kind with weight 2 mean that the scale and the group
        // choice must also repeat, not just the positions.
        system.AddGroup(
            MakeGroup<EcoCompoundsGroup>(model, random, R"(<group object="rock" minscale="0.5" maxscale="2"/>)"));
        system.AddGroup(MakeGroup<EcoFanflagsGroup>(model, random, R"(<group object="tree" weight="2"/>)"));
        return Placements(system.Populate(200, map.get(), &ground, 1.0f, 2));
    };
    std::vector<Placement> first = populate(5);
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(first, populate(5));
    // Seed 6 must give a different list, which shows that the placement really depends on the
    // generator.
    EXPECT_NE(first, populate(6));
}

TEST(EcoSystemTest, MissingMapModelOrObjectIsLoggedAndPlacesNothing)
{
    Pointer<Node> model = EcoModel();
    Random random(1);
    {
        // The map's picture is missing: the feature map logs it, placement says why it made nothing.
        TempDir dir;
        // The data folder is empty, so the picture named below cannot be found.
        FileIO files(dir.Path().string(), FileIO::DataFiles::Plain);
        LogCapture log;
        // A triangle over x 0..10, z 0..10 serves as the mesh that the file-based FeatureMap takes
        // its rectangle from.
        Pointer<TriMesh> terrain = new TriMesh(new Vector3Array({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}),
                                               new IntArray({0, 1, 2}));
        terrain->UpdateGS();
        FeatureMap missing("textures/missing.png", files, terrain);
        missing.CalculateDistribution();
        EcoSystem system("trees", random);
        system.AddGroup(MakeGroup<EcoBillboardsGroup>(model, random));
        EXPECT_EQ(InstanceCount(system.Populate(10, &missing, nullptr, 1.0f, 2)), 0);
        EXPECT_TRUE(log.Contains(L"cannot load textures/missing.png"));
        EXPECT_TRUE(log.Contains(L"EcoSystem trees: no distribution map, nothing placed"));
        log.Clear();
        // A null map gives the same refusal as a map whose picture failed to load.
        EXPECT_EQ(InstanceCount(system.Populate(10, nullptr, nullptr, 1.0f, 2)), 0);
        EXPECT_TRUE(log.Contains(L"no distribution map"));
        // A map whose distribution was never calculated, and one that is black throughout.
        log.Clear();
        // A 1 x 1 image with CalculateDistribution never called, so there is no distribution to
        // draw from.
        FeatureMap uncalculated(std::make_shared<Image>(Image::L8, 1, 1, 1), Vector2(1, 1), Vector2(0, 0));
        EXPECT_EQ(InstanceCount(system.Populate(10, &uncalculated, nullptr, 1.0f, 2)), 0);
        EXPECT_EQ(InstanceCount(system.Populate(10, EcoMap(1, 1, {0}, Vector2(1, 1), Vector2(0, 0)).get(), nullptr,
                                                1.0f, 2)),
                  0);
        // After the last Clear, the uncalculated map and the all-black map together log exactly
        // two lines.
        EXPECT_EQ(log.Lines().size(), 2u);
    }
    auto map = PatchyMap();
    struct Case {
        const char* xml;
        bool withModel;
        const wchar_t* logged;
    } cases[] = {
        {"<group/>", false, L"EcoGroup: no model for the group"},
        {R"(<group object="tree"/>)", false, L"EcoGroup: no model for tree"},
        {R"(<group object="nope"/>)", true, L"EcoGroup: model model has no object nope"},
    };
    // Each case fails Init: no model at all, or a model without the named object. A group that
    // failed Init reports itself invalid and makes no instance. Added to an EcoSystem anyway, it
    // leaves the root without children.
    for (const Case& c : cases) {
        LogCapture log;
        auto element = EcoElement(c.xml);
        auto group = std::make_unique<EcoCompoundsGroup>();
        EXPECT_FALSE(group->Init(element->RootElement(), c.withModel ? model.Get() : nullptr, random));
        EXPECT_FALSE(group->IsValid());
        EXPECT_EQ(group->CreateInstance(Vector3(0, 0, 0)), nullptr);
        EXPECT_TRUE(log.Contains(c.logged)) << c.xml;
        EcoSystem system("trees", random);
        system.AddGroup(std::move(group));
        Pointer<Node> root = system.Populate(10, map.get(), nullptr, 1.0f, 2);
        EXPECT_EQ(root->GetQuantity(), 0);
        EXPECT_TRUE(log.Contains(L"EcoSystem trees: no usable group, nothing placed"));
    }
}

TEST(EcoSystemTest, GroupAttributesAreReadAndBadOnesKeepTheirDefaults)
{
    Pointer<Node> model = EcoModel();
    Random random(1);
    struct Case {
        const char* xml;
        const char* templateName;
        float weight, minScale, maxScale;
        int loggedLines;
    } cases[] = {
        {"<group/>", "model", 1.0f, 1.0f, 1.0f, 0},
        {R"(<group object="rock" weight="3" minscale="0.5" maxscale="2"/>)", "rock", 3.0f, 0.5f, 2.0f, 0},
        {R"(<group minscale="3" maxscale="2"/>)", "model", 1.0f, 3.0f, 3.0f, 0},
        {R"(<group weight="-1" minscale="abc" maxscale="1000" size="2"/>)", "model", 1.0f, 1.0f, 1.0f, 4},
    };
    // Expected outcomes: defaults of weight 1, scales 1 and the whole model as template; an
    // explicit rock with weight 3 and a range of 0.5..2; a maximum below the minimum raised to the
    // minimum silently; and a negative weight, an unparsable minscale, an oversized maxscale and
    // an unknown size attribute logging four lines in all while the defaults stay. Init succeeds
    // in every case.
    for (const Case& c : cases) {
        LogCapture log;
        auto element = EcoElement(c.xml);
        EcoCompoundsGroup group;
        EXPECT_TRUE(group.Init(element->RootElement(), model, random)) << c.xml;
        EXPECT_EQ(group.GetTemplate()->GetName(), String(c.templateName));
        EXPECT_EQ(group.GetWeight(), c.weight);
        EXPECT_EQ(group.GetMinScale(), c.minScale);
        EXPECT_EQ(group.GetMaxScale(), c.maxScale);
        EXPECT_EQ(static_cast<int>(log.Lines().size()), c.loggedLines) << c.xml;
    }
    // With no element at all, the template is the model node itself.
    EcoCompoundsGroup noElement;
    EXPECT_TRUE(noElement.Init(nullptr, model, random));
    EXPECT_EQ(noElement.GetTemplate(), model.Get());
}

TEST(EcoSystemTest, WeightsShareTheInstancesAndScalesStayInRange)
{
    Pointer<Node> model = EcoModel();
    auto map = PatchyMap();
    Random random(11);
    EcoSystem system("mixed", random);
    system.AddGroup(MakeGroup<EcoCompoundsGroup>(model, random, R"(<group object="tree"/>)"));
    system.AddGroup(
        MakeGroup<EcoCompoundsGroup>(model, random, R"(<group object="rock" weight="3" minscale="0.5" maxscale="2"/>)"));
    // A zero-weight group still gets its own group node but takes no share of the instances.
    system.AddGroup(MakeGroup<EcoCompoundsGroup>(model, random, R"(<group weight="0"/>)"));
    Pointer<Node> root = system.Populate(400, map.get(), nullptr, 1.0f, 2);
    ASSERT_EQ(root->GetQuantity(), 3);
    auto* trees = static_cast<Node*>(root->GetChild(0));
    auto* rocks = static_cast<Node*>(root->GetChild(1));
    EXPECT_EQ(rocks->GetName(), String("rock"));
    // The weights are 1 and 3 (the third is 0), so trees expect 400 / 4 = 100; the tolerance of 30
    // allows for random choice.
    EXPECT_NEAR(trees->GetQuantity(), 100, 30);
    EXPECT_EQ(trees->GetQuantity() + rocks->GetQuantity(), 400);
    EXPECT_EQ(static_cast<Node*>(root->GetChild(2))->GetQuantity(), 0);
    float smallest = 10, largest = 0;
    for (int i = 0; i < rocks->GetQuantity(); ++i) {
        float scale = rocks->GetChild(i)->GetLocalScale();
        smallest = std::min(smallest, scale);
        largest = std::max(largest, scale);
    }
    EXPECT_GE(smallest, 0.5f);
    EXPECT_LE(largest, 2.0f);
    // The smallest and largest scales must also come near the ends of the range, so the range is
    // used and not just respected.
    EXPECT_LT(smallest, 0.7f);
    EXPECT_GT(largest, 1.8f);
}

TEST(EcoSystemTest, SpacingKeepsInstancesApartGivenAttempts)
{
    Pointer<Node> model = EcoModel();
    // 100 x 100 fully lit at an area of 4 holds 2500 instances, far more than the 100 asked, so
    // spacing, not capacity, is what is under test.
    auto map = EcoMap(1, 1, {255}, Vector2(100, 100), Vector2(-50, -50));
    auto closestPair = [&](int attempts) {
        Random random(4);
        EcoSystem system("rocks", random);
        system.AddGroup(MakeGroup<EcoCompoundsGroup>(model, random));
        std::vector<Placement> placed = Placements(system.Populate(100, map.get(), nullptr, 4.0f, attempts));
        EXPECT_EQ(placed.size(), 100u);
        float closest = 1e9f;
        // A brute-force closest pair over x-z distance; y plays no part.
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j)
                closest = std::min(closest, std::hypot(placed[i].x - placed[j].x, placed[i].z - placed[j].z));
        return closest;
    };
    // A footprint of 4 keeps centres 2 apart once there are attempts enough.
    EXPECT_GE(closestPair(16), 2.0f);
    // With a single attempt an instance is placed even when it lands too close, so some pair ends
    // up nearer than 2.
    EXPECT_LT(closestPair(1), 2.0f);
}

TEST(EcoSystemTest, FanFlagsWaveOnTheClockAndCompoundsKeepTheirTurn)
{
    Pointer<Node> model = EcoModel();
    auto map = PatchyMap();
    Random random(8);
    EcoSystem flags("flags", random);
    flags.AddGroup(MakeGroup<EcoFanflagsGroup>(model, random, R"(<group object="tree"/>)"));
    Pointer<Node> root = flags.Populate(20, map.get(), nullptr, 1.0f, 2);
    // The first instance of the first (only) group.
    Node* flag = static_cast<Node*>(static_cast<Node*>(root->GetChild(0))->GetChild(0));
    ASSERT_EQ(flag->GetControllerQuantity(), 1);

    // The rotation after an update without a time is the reference that time 0.3 must differ from.
    root->UpdateGS();
    Matrix3 still = flag->GetLocalRotate();
    root->UpdateGS(0.3);
    Matrix3 at03 = flag->GetLocalRotate();
    EXPECT_FALSE(at03 == still);
    // One full period later the rotation must match the one at 0.3 again.
    root->UpdateGS(0.3 + FanflagController::kPeriod);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(flag->GetLocalRotate()(r, c), at03(r, c), 1e-4f);
    // The mast leans by at most the amplitude.
    for (double t = 0; t < 2.0; t += 0.05) {
        root->UpdateGS(t);
        Vector3 up = flag->GetLocalRotate() * Vector3(0, 1, 0);
        // The min guards against rounding pushing up.y just above 1, where acos would return NaN.
        EXPECT_LE(std::acos(std::min(1.0f, up.y)), FanflagController::kAmplitude + 1e-4f);
    }

    EcoSystem rocks("rocks", random);
    rocks.AddGroup(MakeGroup<EcoCompoundsGroup>(model, random, R"(<group object="rock"/>)"));
    Pointer<Node> rockRoot = rocks.Populate(5, map.get(), nullptr, 1.0f, 2);
    Node* rock = static_cast<Node*>(static_cast<Node*>(rockRoot->GetChild(0))->GetChild(0));
    // Compound instances get no controller, but a fixed turn that keeps the up axis vertical, a
    // turn about y only.
    EXPECT_EQ(rock->GetControllerQuantity(), 0);
    Matrix3 turn = rock->GetLocalRotate();
    EXPECT_FALSE(turn == Matrix3());
    EXPECT_NEAR((turn * Vector3(0, 1, 0)).y, 1.0f, 1e-6f);
}
