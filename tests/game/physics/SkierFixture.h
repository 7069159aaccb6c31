#pragma once

// The generated skier and demo track as the race builds a skier from them: the race-use avatar
// made from the skier template, its animations in the mixer's order, the track's height map,
// curves, objects and gates, and a skier's own world with its body model.
#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/CollisionSetP2.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SkierBodyModel.h"
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "game/physics/SystemP2.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/scene/Animation.h"
#include "tests/game/physics/PhysicsFixtures.h"
#include "tests/tools/content/ContentFixture.h"

#include <cstdio>
#include <map>

namespace SkierFixture {

// The mixer's animation groups as the avatar resources register them.
constexpr int kGridBase = 0, kJumpBase = 36, kFinishBase = 45, kStartBase = 51;

// What every test reads and nothing changes: loaded once per process.
struct Content {
    // The avatar data as Game keeps it: the prepared skier template with its animations.
    std::unique_ptr<AvatarResources> avatars;
    AvatarSet outfit;
    std::vector<Du3::Pointer<Du3::Object>> track;
    Du3::Pointer<Du3::Node> trackRoot;
    Du3::Pointer<SegmentedCurve> trackCurve;
    std::unique_ptr<HeightMapTriMeshP2> trackGround;
    std::vector<SkierGatePoles> gates;
};

inline const Content& Loaded()
{
    static const Content content = [] {
        Content c;
        RegisterContentFactories();
        KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        c.outfit.dressCount = 2;
        c.outfit.skiCount = 2;
        c.outfit.shirtName = "tolvik";
        c.outfit.helmetName = "tolvik";
        c.avatars = std::make_unique<AvatarResources>();
        StateLoading loading(nullptr);
        c.avatars->LoadResources(loading, c.outfit);
        if (!c.avatars->LoadTemplate(loading, nullptr, nullptr))
            c.avatars.reset();
        // The short variant of the demo track: the skier tests need a track, not the long run.
        c.track = LoadObjects("scene/demo_short/demo_short");
        c.trackRoot = c.track.empty() ? nullptr : Du3::DynamicCast<Du3::Node>(c.track[0].Get());
        if (!c.trackRoot)
            return c;
        c.trackCurve = FindCurve(c.track, "trackCurveShape");
        c.trackGround = MakeGround(*c.trackRoot, {"trackShape", "worldShape"});
        // The gate pairs as the race makes them: the poles in the order of their curve parameter,
        // two by two, the first of each pair on the curve's left.
        auto* flags = Du3::DynamicCast<Du3::Node>(c.trackRoot->GetObjectByName("flags"));
        std::multimap<float, Vector3> byKey;
        for (int i = 0; flags && c.trackCurve && i < flags->GetQuantity(); ++i) {
            const Vector3 pole = flags->GetChild(i)->GetWorldTranslate();
            byKey.emplace(c.trackCurve->GetClosestTime(pole), pole);
        }
        for (auto it = byKey.begin(); it != byKey.end();) {
            auto first = it++;
            if (it == byKey.end())
                break;
            auto second = it++;
            const float key = (first->first + second->first) * 0.5f;
            const Vector3 p = c.trackCurve->GetPositionAtTime(key);
            Vector3 t;
            c.trackCurve->GetTangent(key, t);
            const Vector3 a = first->second, b = second->second;
            const float side = (a.x - p.x) * t.z - (a.z - p.z) * t.x;
            c.gates.push_back(side >= 0 ? SkierGatePoles{a, b} : SkierGatePoles{b, a});
        }
        return c;
    }();
    return content;
}

template <class T = Du3::Spatial>
T* Find(Du3::Object* root, const char* name)
{
    return root ? Du3::DynamicCast<T>(root->GetObjectByName(String(name))) : nullptr;
}

inline Du3::Pointer<Du3::Spatial> TakeOut(Du3::Spatial* spatial)
{
    Du3::Pointer<Du3::Spatial> held(spatial);
    if (spatial && spatial->GetParent())
        spatial->GetParent()->DetachChild(spatial);
    return held;
}

// A male race-use avatar made by the avatar builder: a root "male" holding the skeleton "bkn_c"
// (its mixer with the skier's animations), the body "male" and "skier_game"; "ski1" below the
// right foot, "ski2" below the left one, "pole1" in the left hand and "pole2" in the right one.
// bodyModel is the root's child "male".
inline Du3::Pointer<Du3::Node> MakeRaceAvatar(Du3::Node** bodyModel = nullptr)
{
    const Content& content = Loaded();
    if (!content.avatars)
        return nullptr;
    Du3::Pointer<Du3::Node> root = content.avatars->CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, content.outfit, 8);
    for (int i = 0; root && bodyModel && i < root->GetQuantity(); ++i) {
        if (root->GetChild(i) && root->GetChild(i)->GetName() == String("male"))
            *bodyModel = Du3::DynamicCast<Du3::Node>(root->GetChild(i));
    }
    return root;
}

// A square ground of two triangles, side 2 x halfSize, through the origin, tilted by the given
// degrees about x so that it falls along +z.
inline std::unique_ptr<HeightMapP2> MakeSlope(float degrees, float halfSize = 200.0f)
{
    return MakeGround(halfSize, 0.0f, Matrix3::RotationX(degrees * Math::DEG_TO_RAD));
}

// A straight curve from one point to another (an open B-spline of degree 1).
inline Du3::Pointer<SegmentedCurve> StraightCurve(const Vector3& from, const Vector3& to, float spacing = 0.5f)
{
    const Vector3 points[2] = {from, to};
    BSplineCurve3 spline;
    spline.Create(points, 2, 1, false, true);
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    curve->SetCurve(spline, spacing);
    return curve;
}

inline float HeightAt(const HeightMapP2& terrain, float x, float z)
{
    Vector3 normal;
    int feature = 0;
    return terrain.GetHeight(x, z, true, normal, feature);
}

// One skier in its own world on a terrain, built as the skier's set-up builds it.
struct Rig {
    // With track set, the demo track's curves, objects and gates are the model's track.
    explicit Rig(HeightMapP2* ground, bool track = false, const PlayerData* player = nullptr, int weather = 0,
                 unsigned credit = 1234)
        : terrain(ground), avatar(MakeRaceAvatar(&bodyModel))
    {
        world.mHeightMaps.push_back(terrain);
        inputs.world = &world;
        inputs.collisionSet = &shapes;
        inputs.skierNode = avatar;
        inputs.bodyModelNode = bodyModel;
        inputs.terrain = terrain;
        if (const AvatarResources* avatars = Loaded().avatars.get()) {
            const AvatarAnimationIndices& indices = avatars->GetAnimationIndices();
            inputs.gridBase = indices.h;
            inputs.jumpBase = indices.j;
            inputs.finishBase = indices.ziel;
            inputs.startBase = indices.start;
        }
        inputs.player = player;
        inputs.weather = weather;
        inputs.credit = credit;
        if (track) {
            const Content& content = Loaded();
            inputs.findCurve = [&content](const String& name) { return FindCurve(content.track, name.c_str()).Get(); };
            inputs.findObject = [&content](const String& name) { return content.trackRoot->GetObjectByName(name); };
            inputs.gates = content.gates;
        }
    }

    // Build, Complete, the grids and the filing, as the set-up does. False when Build refused.
    bool Make()
    {
        if (!model.Build(inputs))
            return false;
        model.Complete();
        shapes.Build();
        world.AddBodies();
        controller = model.GetController();
        return true;
    }

    // The main body resting on the terrain at (x, z) facing along direction, racing.
    void PlaceAt(float x, float z, const Vector3& direction = Vector3(0, 0, 1), float speed = 0.0f)
    {
        const Vector3 position(x, HeightAt(*terrain, x, z) + 0.1f, z);
        controller->PlaceAndSettle(position, direction.Normalized() * speed, MakeFrameFromDirection(direction));
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            world.Step(false);
    }

    RigidBodyP2& Main() const { return *model.GetMainBody(); }
    Vector3 Up() const { return Main().mOrientation.GetColumn(1); }

    SystemP2 world{0.01f};
    CollisionSetP2 shapes;
    HeightMapP2* terrain;
    Du3::Node* bodyModel = nullptr;
    Du3::Pointer<Du3::Node> avatar;
    SkierBodyInputs inputs;
    SkierBodyModel model;
    SkierPhysics* controller = nullptr;
};

} // namespace SkierFixture
