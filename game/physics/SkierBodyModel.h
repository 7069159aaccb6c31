#pragma once

#include "game/physics/SegmentedCurve.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"

#include <functional>
#include <memory>
#include <vector>

class BalanceManipulatorP2;
class CollisionSetP2;
class CuboidShapeP2;
class HeightMapP2;
class ImpulseListenerP2;
class PhysicsDebugDraw;
class PlayerData;
class RagDollP2;
class RigidBodyP2;
class SkierPhysics;
class SystemP2;
struct RagDollBoneP2;

// The two poles of a gate, their world positions (the track's gate pairs in track order).
struct SkierGatePoles {
    Vector3 pole1;
    Vector3 pole2;
};

// What the skier's body is built from: its world and collision set, the race-use avatar, the
// track's terrain and its named objects, the gates, the animation groups of the skeleton's
// mixer, the racer and the run.
struct SkierBodyInputs {
    SystemP2* world = nullptr;
    // Receives every shape of the model; Build leaves building the grids to the owner.
    CollisionSetP2* collisionSet = nullptr;
    // The race-use avatar (skeleton "bkn_c", skis "ski1"/"ski2" below the feet, poles
    // "pole1"/"pole2" below the hands) and its "female" or "male" child, where separated parts
    // hang.
    Du3::Node* skierNode = nullptr;
    Du3::Node* bodyModelNode = nullptr;
    HeightMapP2* terrain = nullptr;
    // The track's curves and scene objects by name (null when there is none of that name).
    std::function<SegmentedCurve*(const String&)> findCurve;
    std::function<Du3::Object*(const String&)> findObject;
    std::vector<SkierGatePoles> gates;
    // First mixer index of the grid, jump, finish and start animations.
    int gridBase = 0;
    int jumpBase = 36;
    int finishBase = 45;
    int startBase = 51;
    const PlayerData* player = nullptr;
    int weather = 0;
    // Seeds the controller's random generator.
    unsigned credit = 0;
    // Told of the impulses on both skis and on every track collider; may be null.
    ImpulseListenerP2* impulseListener = nullptr;
    // Where the physics debug drawing hangs its lines; may be null (no drawing).
    Du3::Node* debugParent = nullptr;
};

// The skier's physical model in its own world: the rag doll of sixteen bones on the avatar's
// skeleton, the main body that slides on the snow, the balance manipulator that holds torso and
// skis to it, the controller with its ski tuning, and fixed colliders for the track's fences,
// nets, banners and gate poles.
//
// Built in two parts, in this order: Build makes the bodies, shapes, joints of the balance
// manipulator, the controller (not yet in the world) and the track colliders, and tunes the
// controller; Complete links the rag doll's bones (its joints join the world), adds the
// controller and then the rag doll to the world's manipulators, and makes the debug drawing. The
// physics test mode calls Build only: it takes the rag doll and the controller (ReleaseRagDoll,
// ReleaseController) and links and adds them itself. The world owns every body and manipulator
// it is given; the rag doll and the controller belong to the model until Complete or their
// release. The model owns the debug drawing; it goes before the world.
class SkierBodyModel {
public:
    SkierBodyModel();
    ~SkierBodyModel();
    SkierBodyModel(const SkierBodyModel&) = delete;
    SkierBodyModel& operator=(const SkierBodyModel&) = delete;

    // False, with a logged error, when a required input or a bone of the skeleton is missing;
    // what was built until then stays in the world.
    bool Build(const SkierBodyInputs& inputs);
    // After a successful Build.
    void Complete();
    // Instead of Complete: the rag doll and the controller, for the caller to link and add.
    std::unique_ptr<RagDollP2> ReleaseRagDoll();
    std::unique_ptr<SkierPhysics> ReleaseController();

    // The skeleton root "bkn_c" (the animated skeleton the skier keeps).
    Du3::Bone* GetSkeleton() const { return mspSkeleton; }
    RagDollP2* GetRagDoll() const { return mpRagDoll; }
    SkierPhysics* GetController() const { return mpController; }
    BalanceManipulatorP2* GetBalance() const { return mpBalance; }
    RigidBodyP2* GetMainBody() const { return mpMainBody; }
    RigidBodyP2* GetPelvisBody() const { return mpPelvisBody; }
    RigidBodyP2* GetSki1Body() const { return mpSki1Body; }
    RigidBodyP2* GetSki2Body() const { return mpSki2Body; }
    // The world's debug drawing under the debug parent (null without a parent, or before Complete).
    PhysicsDebugDraw* GetDebugDraw() const { return mpDebugDraw.get(); }
    // The rag doll's bone of that node name, or null.
    RagDollBoneP2* FindBone(const char* name) const;
    // The track colliders' curves by family (nets, hanging nets, boards).
    const std::vector<Du3::Pointer<SegmentedCurve>>& GetColliderCurves(int family) const
    {
        return mColliderCurves[family];
    }

    // The three boxes of a collider family: half extents (thickness, height, piece length) and the
    // height of the fence.
    struct ColliderFamily {
        const char* name;
        Vector3 halfExtents;
        float height;
    };
    static const ColliderFamily kColliderFamilies[3];
    // At most this many pieces per collider curve.
    static constexpr int kMaxCurvePieces = 10000;
    // Fixed boxes along a fence curve, each at most 3 long, on the terrain: the first box for the
    // first piece, the last box for the last one (a curve of one piece takes the last), the middle
    // box between. Answers the number of bodies made.
    static int AddCurveColliders(SystemP2& world, const SegmentedCurve& curve, HeightMapP2* terrain,
                                 CuboidShapeP2* first, CuboidShapeP2* middle, CuboidShapeP2* last, float height,
                                 ImpulseListenerP2* listener);

private:
    bool BuildRagDoll(const SkierBodyInputs& inputs);
    void AddTrackColliders(const SkierBodyInputs& inputs);
    void AddBanners(const SkierBodyInputs& inputs);
    void AddGatePoles(const SkierBodyInputs& inputs);
    CuboidShapeP2* AddBox(const Vector3& halfExtents);

    SystemP2* mpWorld = nullptr;
    CollisionSetP2* mpCollisionSet = nullptr;
    Du3::Pointer<Du3::Bone> mspSkeleton;
    std::unique_ptr<RagDollP2> mpOwnedRagDoll;
    std::unique_ptr<SkierPhysics> mpOwnedController;
    RagDollP2* mpRagDoll = nullptr;
    SkierPhysics* mpController = nullptr;
    BalanceManipulatorP2* mpBalance = nullptr;
    RigidBodyP2* mpMainBody = nullptr;
    RigidBodyP2* mpPelvisBody = nullptr;
    RigidBodyP2* mpSki1Body = nullptr;
    RigidBodyP2* mpSki2Body = nullptr;
    std::vector<Du3::Pointer<SegmentedCurve>> mColliderCurves[3];
    Du3::Pointer<Du3::Node> mspDebugParent;
    std::unique_ptr<PhysicsDebugDraw> mpDebugDraw;
    bool mBuilt = false;
    bool mCompleted = false;
};
