/*
 * Builds the skier's physical model in a physics world from a scene avatar and the track's data.
 * Tables of shapes, bones, swing limits and collision exclusions drive BuildRagDoll. Build then
 * adds the sliding main body, the balance manipulator and the SkierPhysics controller, and fills
 * the world with fixed colliders for fences, nets, banners and gate poles. Every shape goes into
 * the shared collision set and every body into the world. The rag doll and the controller stay
 * owned here until Complete gives them to the world, or ReleaseRagDoll and ReleaseController give
 * them to a caller. Build runs once and must succeed before Complete; calls out of that order are
 * refused with a logged error.
 */
#include "game/physics/SkierBodyModel.h"

#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/CollisionSetP2.h"
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/HeightMapP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "game/physics/PhysicsLog.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SkierPhysics.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/math/OrientedBoxFit.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/utility/ToString.h"
#include "runtime/Log.h"

#include <cmath>

namespace {

// The skier's collision shapes, in the order they are made.
enum SkierShape { PELVIS_SHAPE, LIMB_BOX, SHIN_BOX, SKI_BOX, POLE_SHAPE, HEAD_SHAPE, CHEST_SHAPE, SHAPE_COUNT };

// The order in which they join the collision set.
constexpr SkierShape kShapeSetOrder[SHAPE_COUNT] = {PELVIS_SHAPE, LIMB_BOX,    SKI_BOX, HEAD_SHAPE,
                                                    POLE_SHAPE,   CHEST_SHAPE, SHIN_BOX};

// The second joint limit of every bone row except the poles, whose limits are all zero.
constexpr float MAX = Math::MAX_REAL;

// One bone of the rag doll, read by BuildRagDoll in array order.
struct BoneRow {
    // The skeleton node the bone hangs on; FindBone matches against the bone's node name.
    const char* name;
    // The node name handed to AddBone; null for the bones that have no end node and rely on their
    // offset.
    const char* end;
    // Given to the bone spec as its offset, for example 0.2 up for the head and 0.6 along -z for
    // the poles.
    Vector3 offset;
    float mass;
    SkierShape shape;
    // The shape whose unit inertia the bone takes (the left shin's differs from its shape).
    SkierShape inertiaShape;
    // Poles and skis: both inertias 0.1 x identity.
    bool fixedInertia;
    // Copied into the bone spec; the skis' 0.05 is an eighth of the 0.4 every other bone uses.
    float slideFriction;
    float limits[3];
    float strengths[3];
    float damping;
};

// The sixteen bones in the order they are added.
enum SkierBone {
    PELVIS, RIGHT_THIGH, LEFT_THIGH, RIGHT_SHIN, LEFT_SHIN, RIGHT_FOREARM, LEFT_FOREARM, RIGHT_UPPER_ARM,
    LEFT_UPPER_ARM, SPINE, CHEST, HEAD, RIGHT_POLE, LEFT_POLE, SKI_1, SKI_2, BONE_COUNT
};

// Rows must follow the SkierBone order, because BuildRagDoll stores bone i under enum value i and
// the rest of the file indexes that array by enum.
const BoneRow kBones[BONE_COUNT] = {
    {"bkn_c", nullptr, {0, 0, 0}, 20, PELVIS_SHAPE, PELVIS_SHAPE, false, 0.4f, {0.01f, MAX, 0.01f}, {10, 0, 20}, 5},
    {"hft_r", "kni_r", {}, 15, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20},
    {"hft_l", "kni_l", {}, 15, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20},
    {"kni_r", "frs_r", {}, 10, SHIN_BOX, SHIN_BOX, false, 0.4f, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20},
    {"kni_l", "frs_l", {}, 10, LIMB_BOX, SHIN_BOX, false, 0.4f, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20},
    {"elb_2_r", "hnd_r", {}, 3, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20},
    {"elb_2_l", "hnd_l", {}, 3, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20},
    {"slt_2_r", "elb_2_r", {}, 5, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.2f, MAX, 0.01f}, {15, 0, 15}, 20},
    {"slt_2_l", "elb_2_l", {}, 5, LIMB_BOX, LIMB_BOX, false, 0.4f, {0.03f, MAX, 0.01f}, {15, 0, 15}, 20},
    {"rkn_c", "slt_c", {}, 10, PELVIS_SHAPE, PELVIS_SHAPE, false, 0.4f, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4},
    {"brs_c", "slt_c", {}, 10, CHEST_SHAPE, CHEST_SHAPE, false, 0.4f, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4},
    {"hls_1_c", nullptr, {0, 0.2f, 0}, 6, HEAD_SHAPE, HEAD_SHAPE, false, 0.4f, {0.08f, MAX, 0.04f}, {10, 0, 20}, 4},
    {"ctrl_stk_r", nullptr, {0, 0, -0.6f}, 2, POLE_SHAPE, POLE_SHAPE, true, 0.4f, {0, 0, 0}, {0, 0, 0}, 4},
    {"ctrl_stk_l", nullptr, {0, 0, -0.6f}, 2, POLE_SHAPE, POLE_SHAPE, true, 0.4f, {0, 0, 0}, {0, 0, 0}, 4},
    {"frs_r", nullptr, {0, -0.1f, 0}, 5, SKI_BOX, SKI_BOX, true, 0.05f, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2},
    {"frs_l", nullptr, {0, -0.1f, 0}, 5, SKI_BOX, SKI_BOX, true, 0.05f, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2},
};

// Swing-and-twist limits (both limit strengths 0, limit damping 0); angles in degrees.
struct SwingRow {
    // The bone whose limit fields are set; it indexes the bones made from kBones.
    SkierBone bone;
    Vector3 axis;
    float twistMax;
    float twistMin;
    float swing;
};

// Each row sets the named bone's swing flag, axis, twist range and swing angle. For example, a
// thigh twists between -90 and 0 about x and swings up to 40.
const SwingRow kSwingLimits[] = {
    {RIGHT_THIGH, {1, 0, 0}, 0, -90, 40},      {LEFT_THIGH, {1, 0, 0}, 0, -90, 40},
    {RIGHT_SHIN, {1, 0, 0}, 130, 0, 0},        {LEFT_SHIN, {1, 0, 0}, 130, 0, 0},
    {RIGHT_FOREARM, {0, 1, 0}, 100, 0, 0},     {LEFT_FOREARM, {0, 1, 0}, -100, 0, 0},
    {RIGHT_UPPER_ARM, {0, 0, 1}, 80, -20, 50}, {LEFT_UPPER_ARM, {0, 0, 1}, -80, 20, 50},
    {SPINE, {0, 1, 0}, 10, -10, 20},           {CHEST, {0, 1, 0}, 10, -10, 20},
    {HEAD, {1, 0, 0}, 40, -30, 40},
};

// Pairs of bones that never collide.
const SkierBone kExclusions[][2] = {
    {RIGHT_POLE, RIGHT_UPPER_ARM}, {RIGHT_POLE, RIGHT_THIGH}, {RIGHT_POLE, RIGHT_SHIN},
    {LEFT_POLE, LEFT_UPPER_ARM},   {LEFT_POLE, LEFT_THIGH},   {LEFT_POLE, LEFT_SHIN},
    {HEAD, LEFT_UPPER_ARM},        {HEAD, RIGHT_UPPER_ARM},
};

// Faces of the collider boxes, in the order +x, +y, +z, -x, -y, -z: every piece pushes up and
// toward -x (the track side); the first closes its -z end, the last its +z end.
constexpr bool kFirstFaces[6] = {false, true, false, true, false, true};
constexpr bool kMiddleFaces[6] = {false, true, false, true, false, false};
constexpr bool kLastFaces[6] = {false, true, true, true, false, false};

// Curves are looked up as "<family>Shape1" up to this number, and the search stops at the first
// missing name.
constexpr int kCurvesPerFamily = 100;
// Banner meshes are looked up from "bannersCollShape1" to "bannersCollShape499", and the search
// stops at the first missing name.
constexpr int kBannerLimit = 500;
// The least half extent of a banner box on each axis, so a flat banner mesh still becomes a box at
// least 1.2 thick.
constexpr float kMinBannerHalfExtent = 0.6f;

// Moves the point down or up to the terrain height at its x and z. Without a terrain, the point is
// returned as given.
Vector3 OnTerrain(const Vector3& point, HeightMapP2* terrain)
{
    if (!terrain)
        return point;
    Vector3 normal;
    int feature = 0;
    return Vector3(point.x, terrain->GetHeight(point.x, point.z, true, normal, feature), point.z);
}

// Creates a body with identity body inertia for a track collider. The last constructor flag is
// true here, while the main body passes false. The body is given to the world, and the listener,
// when there is one, hears its impulses.
RigidBodyP2* AddFixedBody(SystemP2& world, GeometricShapeP2* shape, float mass, const Vector3& centre,
                          const Matrix3& orientation, ImpulseListenerP2* listener)
{
    auto* body = new RigidBodyP2(shape, Matrix3::Identity(), mass, centre, orientation, true);
    if (listener)
        body->AddImpulseListener(listener);
    world.AddBody(body);
    return body;
}

template <class T>
T* FindIn(Du3::Node* root, const char* name)
{
    // A null root gives null; otherwise the named object is looked up under the root and cast to
    // T.
    return root ? Du3::DynamicCast<T>(root->GetObjectByName(String(name))) : nullptr;
}

}  // namespace

// Each family's height is twice its half height, so a piece centred half the height above the
// curve rests on the terrain line. Nets reach from 0 to 2, hanging nets from 0 to 4, and boards
// from 0 to 1.3.
const SkierBodyModel::ColliderFamily SkierBodyModel::kColliderFamilies[3] = {
    {"nets_curve", {0.6f, 1.0f, 1.5f}, 2.0f},
    {"nets_hanging_curve", {0.6f, 2.0f, 1.5f}, 4.0f},
    {"boards_curve", {0.6f, 0.65f, 1.5f}, 1.3f},
};

SkierBodyModel::SkierBodyModel() = default;

SkierBodyModel::~SkierBodyModel() = default;

CuboidShapeP2* SkierBodyModel::AddBox(const Vector3& halfExtents)
{
    // The collision set takes the box and returns the pointer it keeps; the cast matches the
    // cuboid just made.
    auto box = std::make_unique<CuboidShapeP2>(halfExtents.x, halfExtents.y, halfExtents.z);
    return static_cast<CuboidShapeP2*>(mpCollisionSet->AddShape(std::move(box)));
}

// A linear search through the rag doll's bones that returns the first bone whose node carries the
// name. It returns null before BuildRagDoll has run.
RagDollBoneP2* SkierBodyModel::FindBone(const char* name) const
{
    if (!mpRagDoll)
        return nullptr;
    for (RagDollBoneP2* bone : mpRagDoll->GetBones()) {
        if (bone->mspNode && bone->mspNode->GetName() == String(name))
            return bone;
    }
    return nullptr;
}

bool SkierBodyModel::Build(const SkierBodyInputs& inputs)
{
    // A second Build would add a second skeleton's worth of bodies to the same world.
    if (mBuilt) {
        LogError(PhysicsLog(), "skier body: built already");
        return false;
    }
    if (!inputs.world || !inputs.collisionSet || !inputs.skierNode) {
        LogError(PhysicsLog(), "skier body: no world, collision set or skier node");
        return false;
    }
    // These are stored before anything is built, because AddBox and BuildRagDoll read
    // mpCollisionSet and mpWorld.
    mpWorld = inputs.world;
    mpCollisionSet = inputs.collisionSet;
    mspDebugParent = inputs.debugParent;

    // 1. The skeleton at its set-up pose.
    mspSkeleton = FindIn<Du3::Bone>(inputs.skierNode, "bkn_c");
    if (!mspSkeleton) {
        LogError(PhysicsLog(), "skier body: the skier node has no skeleton bkn_c");
        return false;
    }
    // The skeleton's world transforms are brought to the set-up pose, because the rag doll reads
    // them (GetPoseWorld) when it places the bones.
    mspSkeleton->UpdateGS(0.0);

    // 2.-4. The rag doll, its exclusions and attachments.
    if (!BuildRagDoll(inputs))
        return false;
    SystemP2& world = *mpWorld;

    // 5. The main body, which slides on the snow.
    CuboidShapeP2* mainShape = AddBox(Vector3(0.4f, 0.1f, 1.2f));
    // The main body is a box 0.8 by 0.2 by 2.4, with mass 100 and body inertia diagonal 80, at the
    // origin with identity orientation.
    mpMainBody = new RigidBodyP2(mainShape, Matrix3::Diagonal(80, 80, 80), 100.0f, Vector3::Zero(),
                                 Matrix3::Identity(), false);
    // It is set never to sleep.
    mpMainBody->mNeverSleeps = true;
    world.AddBody(mpMainBody);

    // 6. The balance manipulator: left part ski 1, right part ski 2, torso the pelvis.
    const std::vector<RagDollBoneP2*>& bones = mpRagDoll->GetBones();
    // The bones are indexed by SkierBone value, which holds only while GetBones keeps the order in
    // which kBones was added.
    mpBalance = new BalanceManipulatorP2(mpMainBody, world, bones[SKI_1], bones[SKI_2], bones[PELVIS]);
    world.AddManipulator(mpBalance);
    // The main body collides with none of the doll's bodies, so the two move together without
    // pushing each other apart.
    mpRagDoll->ExcludeBodyFromAll(mpMainBody);

    // 7. The controller; it joins the world in Complete.
    mpOwnedController = std::make_unique<SkierPhysics>(
        mpRagDoll, world, mpMainBody, mspSkeleton, inputs.terrain, mpBalance, bones[SKI_1], bones[SKI_2],
        bones[RIGHT_POLE], bones[LEFT_POLE], inputs.gridBase, inputs.jumpBase, inputs.finishBase, inputs.startBase,
        inputs.bodyModelNode, inputs.credit);
    // The raw pointer keeps working after ReleaseController or Complete moves ownership away.
    mpController = mpOwnedController.get();

    // 9.-12. The track's colliders.
    AddTrackColliders(inputs);
    AddBanners(inputs);
    AddGatePoles(inputs);

    // 13. The ski tuning (a run without a racer's record rides untuned skis).
    PlayerData untuned;
    // All three values are zero, so MakeSkierTuning takes its untuned branch and uses the untuned
    // table.
    untuned.SetCarve(0);
    untuned.SetGrip(0);
    untuned.SetSpeed(0);
    mpController->SetTuning(MakeSkierTuning(inputs.player ? *inputs.player : untuned, inputs.weather));
    // This is set only on success. An earlier return leaves the parts built so far in the world
    // with mBuilt still false, so a retry is refused only if it fails again at its own inputs.
    mBuilt = true;
    return true;
}

bool SkierBodyModel::BuildRagDoll(const SkierBodyInputs& inputs)
{
    SystemP2& world = *mpWorld;
    mpOwnedRagDoll = std::make_unique<RagDollP2>(world, mspSkeleton, mspSkeleton);
    mpRagDoll = mpOwnedRagDoll.get();

    // Each shape is made once and shared by every bone whose row names it; for example, LIMB_BOX
    // serves the thighs, the arms and the left shin.
    std::unique_ptr<GeometricShapeP2> made[SHAPE_COUNT];
    made[PELVIS_SHAPE] = std::make_unique<EllipsoidShapeP2>(0.13f, 0.15f, 0.12f);
    made[LIMB_BOX] = std::make_unique<CuboidShapeP2>(0.05f, 0.13f, 0.05f);
    made[SHIN_BOX] = std::make_unique<CuboidShapeP2>(0.1f, 0.16f, 0.05f);
    made[SKI_BOX] = std::make_unique<CuboidShapeP2>(0.05f, 0.1f, 1.0f);
    made[POLE_SHAPE] = std::make_unique<EllipsoidShapeP2>(0.06f, 0.06f, 0.6f);
    made[HEAD_SHAPE] = std::make_unique<EllipsoidShapeP2>(0.13f, 0.13f, 0.13f);
    made[CHEST_SHAPE] = std::make_unique<EllipsoidShapeP2>(0.05f, 0.051f, 0.051f);
    GeometricShapeP2* shapes[SHAPE_COUNT];
    // Shapes join the set in kShapeSetOrder rather than enum order, while shapes[] stays indexed
    // by enum.
    for (SkierShape shape : kShapeSetOrder)
        shapes[shape] = mpCollisionSet->AddShape(std::move(made[shape]));

    // The poles lie along their mesh: the pole node's rotation times the axes of the mesh's fitted
    // box (in the skeleton's space, which is the world's at set-up).
    Matrix3 poleAxes;
    // With no pole mesh, or a mesh without vertices, poleAxes keeps the value it was declared
    // with.
    if (auto* mesh = FindIn<Du3::TriMesh>(inputs.skierNode, "game_poleShape"); mesh && mesh->GetVertices()) {
        const std::vector<Vector3>& vertices = mesh->GetVertices()->GetData();
        Box3 box = FitOrientedBox(vertices.data(), static_cast<int>(vertices.size()));
        poleAxes = Matrix3::FromColumns(box.axis[0], box.axis[1], box.axis[2]);
    }
    // poleNodes[0] is "pole2", and it goes to RIGHT_POLE below. Index 1, "pole1", goes to
    // LEFT_POLE.
    Du3::Node* poleNodes[2] = {FindIn<Du3::Node>(inputs.skierNode, "pole2"),
                               FindIn<Du3::Node>(inputs.skierNode, "pole1")};

    // Filled in kBones order; a failed AddBone returns before any null entry is used.
    RagDollBoneP2* bones[BONE_COUNT] = {};
    for (int i = 0; i < BONE_COUNT; ++i) {
        const BoneRow& row = kBones[i];
        RagDollBoneSpecP2 settings;
        settings.doll = mpRagDoll;
        settings.nodeName = row.name;
        settings.offset = row.offset;
        settings.mass = row.mass;
        if (row.fixedInertia) {
            settings.inertiaLimp = settings.inertiaRacing = Matrix3::Diagonal(0.1f, 0.1f, 0.1f);
        } else {
            // Limp inertia is the shape's unit inertia times the bone mass, and racing inertia is
            // 40 times that. For the pelvis (mass 20), that gives 20 and 800 times the unit
            // inertia.
            settings.inertiaLimp = shapes[row.inertiaShape]->mUnitInertia * row.mass;
            settings.inertiaRacing = settings.inertiaLimp * 40.0f;
        }
        settings.shape = shapes[row.shape];
        settings.slideFriction = row.slideFriction;
        settings.stickSpeed = 0.0f;
        for (int j = 0; j < 3; ++j) {
            settings.jointLimits[j] = row.limits[j];
            settings.jointStrengths[j] = row.strengths[j];
        }
        settings.jointDamping = row.damping;
        // A pole whose node is missing keeps the spec's default orientation.
        if (i == RIGHT_POLE || i == LEFT_POLE) {
            if (Du3::Node* pole = poleNodes[i == RIGHT_POLE ? 0 : 1]) {
                Matrix3 rotate;
                Vector3 translate;
                mpRagDoll->GetPoseWorld(pole, rotate, translate);
                settings.orientation = rotate * poleAxes;
            }
        }
        // A null result means the skeleton lacks the node. Build then fails with the bones made so
        // far left in the doll.
        bones[i] = mpRagDoll->AddBone(row.end, settings);
        if (!bones[i]) {
            LogError(PhysicsLog(), "skier body: bone %s of the skeleton is missing", row.name);
            return false;
        }
    }
    // Both limit strengths and the limit damping are zeroed for each listed bone; the bones not
    // listed keep no swing limit.
    for (const SwingRow& row : kSwingLimits) {
        RagDollBoneP2* bone = bones[row.bone];
        bone->mHasSwingLimit = true;
        bone->mLimitAxis = row.axis;
        bone->mLimitStrengths[0] = bone->mLimitStrengths[1] = 0.0f;
        bone->mTwistMax = row.twistMax;
        bone->mTwistMin = row.twistMin;
        bone->mSwingAngle = row.swing;
        bone->mLimitDamping = 0.0f;
    }
    // Spine and chest only follow their joints: they never collide.
    bones[SPINE]->mpBody->mGroup = 3;
    bones[CHEST]->mpBody->mGroup = 3;
    // Cached for GetPelvisBody; the balance manipulator takes the pelvis bone itself.
    mpPelvisBody = bones[PELVIS]->mpBody;

    // 3. Bodies that touch each other in every pose.
    for (const auto& pair : kExclusions)
        RigidBodyP2::ExcludeCollision(bones[pair[0]]->mpBody, bones[pair[1]]->mpBody);
    // The thighs are excluded from every other doll body, not only from chosen pairs.
    mpRagDoll->ExcludeBodyFromAll(bones[RIGHT_THIGH]->mpBody);
    mpRagDoll->ExcludeBodyFromAll(bones[LEFT_THIGH]->mpBody);

    // 4. The poles and skis hang on the skeleton while they are attached to it; a missing node
    // leaves its attachment empty.
    auto attach = [](RagDollBoneP2* bone, Du3::Spatial* node) {
        if (!node)
            return;
        bone->mspAttachment = node;
        bone->mspAttachmentParent = node->GetParent();
    };
    attach(bones[RIGHT_POLE], poleNodes[0]);
    attach(bones[LEFT_POLE], poleNodes[1]);
    attach(bones[SKI_1], FindIn<Du3::Spatial>(inputs.skierNode, "ski1"));
    attach(bones[SKI_2], FindIn<Du3::Spatial>(inputs.skierNode, "ski2"));
    // Both skis get the same small linear drag and, when there is one, the impulse listener.
    for (SkierBone ski : {SKI_1, SKI_2}) {
        bones[ski]->mpBody->mLinearDrag = 0.005f;
        if (inputs.impulseListener)
            bones[ski]->mpBody->AddImpulseListener(inputs.impulseListener);
    }
    mpSki1Body = bones[SKI_1]->mpBody;
    mpSki2Body = bones[SKI_2]->mpBody;
    // The skis do not collide with each other.
    RigidBodyP2::ExcludeCollision(mpSki1Body, mpSki2Body);
    return true;
}

// Cuts the curve into pieces = floor(length / 3) + 1 equal parts, capped at kMaxCurvePieces. Below
// the cap, each part is shorter than 3, so the 3-long boxes overlap their neighbours. A length of
// 10 gives floor(3.33) + 1 = 4 pieces of 2.5, and a length of 2 gives one piece. A length that is
// not finite yields no bodies.
int SkierBodyModel::AddCurveColliders(SystemP2& world, const SegmentedCurve& curve, HeightMapP2* terrain,
                                      CuboidShapeP2* first, CuboidShapeP2* middle, CuboidShapeP2* last,
                                      float height, ImpulseListenerP2* listener)
{
    const float length = curve.GetLength();
    if (!std::isfinite(length)) {
        LogWarning(PhysicsLog(), "skier body: collider curve %s has no finite length", curve.GetName().c_str());
        return 0;
    }
    const float wholePieces = Math::Floor(length / 3.0f);
    int pieces = kMaxCurvePieces;
    // Comparing in float avoids converting a huge floor value to int before the cap is applied.
    if (wholePieces + 1.0f > static_cast<float>(kMaxCurvePieces))
        LogWarning(PhysicsLog(), "skier body: collider curve %s cut into %d pieces only", curve.GetName().c_str(),
                   kMaxCurvePieces);
    else
        pieces = static_cast<int>(wholePieces) + 1;
    const float pieceLength = length / static_cast<float>(pieces);
    for (int g = 0; g < pieces; ++g) {
        // Both ends are taken onto the terrain, so each box follows the ground between them rather
        // than the curve's own height.
        Vector3 start = OnTerrain(curve.GetPosition(static_cast<float>(g) * pieceLength), terrain);
        Vector3 end = OnTerrain(curve.GetPosition(static_cast<float>(g + 1) * pieceLength), terrain);
        Matrix3 frame = MakeFrameFromDirection(end - start);
        // The centre is lifted half the fence height along the frame's second axis, from the
        // midpoint of the piece.
        Vector3 centre = (start + end) * 0.5f + frame.GetColumn(1) * (0.5f * height);
        // The last piece is tested first, so a one-piece curve takes the last box, as the header
        // states.
        CuboidShapeP2* box = g == pieces - 1 ? last : (g == 0 ? first : middle);
        RigidBodyP2* body = AddFixedBody(world, box, 100.0f, centre, frame, listener);
        body->mSlideFriction = 0.2f;
    }
    return pieces;
}

// Each family gets its own three boxes (first, middle, last), made even when there is no curve
// lookup. Every piece of every curve in that family shares them.
void SkierBodyModel::AddTrackColliders(const SkierBodyInputs& inputs)
{
    for (int family = 0; family < 3; ++family) {
        const ColliderFamily& settings = kColliderFamilies[family];
        CuboidShapeP2* boxes[3];
        // The face flags are copied from the tables at file scope, in the order first, middle,
        // last, matching the boxes.
        const bool* faces[3] = {kFirstFaces, kMiddleFaces, kLastFaces};
        for (int i = 0; i < 3; ++i) {
            boxes[i] = AddBox(settings.halfExtents);
            for (int f = 0; f < 6; ++f)
                boxes[i]->mFaces[f] = faces[i][f];
        }
        if (!inputs.findCurve)
            continue;
        for (int i = 1; i <= kCurvesPerFamily; ++i) {
            SegmentedCurve* curve = inputs.findCurve(String(settings.name) + "Shape" + ToString(i));
            if (!curve)
                break;
            // The curve is kept for GetColliderCurves whether or not AddCurveColliders makes any
            // bodies from it.
            mColliderCurves[family].emplace_back(curve);
            AddCurveColliders(*mpWorld, *curve, inputs.terrain, boxes[0], boxes[1], boxes[2], settings.height,
                              inputs.impulseListener);
        }
    }
}

// Turns each named banner mesh into one fixed box fitted to its vertices in world space, with mass
// 10 and slide friction 0.1.
void SkierBodyModel::AddBanners(const SkierBodyInputs& inputs)
{
    if (!inputs.findObject)
        return;
    std::vector<Vector3> points;
    for (int i = 1; i < kBannerLimit; ++i) {
        String name = "bannersCollShape" + ToString(i);
        auto* mesh = Du3::DynamicCast<Du3::TriMesh>(inputs.findObject(name));
        if (!mesh)
            break;
        // A mesh with fewer than 3 vertices is skipped, but the search goes on to the next number.
        if (mesh->GetVertexQuantity() < 3) {
            LogWarning(PhysicsLog(), "skier body: banner %s has fewer than 3 vertices", name.c_str());
            continue;
        }
        points.clear();
        for (const Vector3& vertex : mesh->GetVertices()->GetData())
            points.push_back(mesh->GetWorld().ApplyForward(vertex));
        Box3 box = FitOrientedBox(points.data(), static_cast<int>(points.size()));
        Vector3 halfExtents(std::max(box.extent[0], kMinBannerHalfExtent), std::max(box.extent[1], kMinBannerHalfExtent),
                            std::max(box.extent[2], kMinBannerHalfExtent));
        CuboidShapeP2* shape = AddBox(halfExtents);
        RigidBodyP2* body = AddFixedBody(*mpWorld, shape, 10.0f, box.center,
                                         Matrix3::FromColumns(box.axis[0], box.axis[1], box.axis[2]),
                                         inputs.impulseListener);
        body->mSlideFriction = 0.1f;
    }
}

// One 0.36 by 0.8 by 0.8 box is shared by every gate pole. Each pole is raised 0.2 above the
// terrain.
void SkierBodyModel::AddGatePoles(const SkierBodyInputs& inputs)
{
    CuboidShapeP2* box = AddBox(Vector3(0.18f, 0.4f, 0.4f));
    const Vector3 up(0.0f, 1.0f, 0.0f);
    for (const SkierGatePoles& gate : inputs.gates) {
        Vector3 poles[2] = {OnTerrain(gate.pole1, inputs.terrain) + up * 0.2f,
                            OnTerrain(gate.pole2, inputs.terrain) + up * 0.2f};
        Vector3 along = poles[1] - poles[0];
        along.y = 0.0f;
        // The horizontal direction between the poles is normalized. A zero length means the two
        // poles share x and z.
        if (along.Normalize() == 0.0f) {
            LogWarning(PhysicsLog(), "skier body: a gate whose poles stand on one spot gets no pole boxes");
            continue;
        }
        // The across direction is horizontal and at right angles to the gate line. The 0.4 shift
        // along it equals the box's half depth, so each box's face passes through its pole.
        Vector3 across = along.Cross(up);
        Matrix3 orientation = Matrix3::FromColumns(along, up, across);
        for (const Vector3& pole : poles)
            AddFixedBody(*mpWorld, box, 10.0f, pole + across * 0.4f, orientation, inputs.impulseListener);
    }
}

std::unique_ptr<RagDollP2> SkierBodyModel::ReleaseRagDoll()
{
    // After a release, Complete refuses to run, because it checks the owned pointers. GetRagDoll
    // still answers the raw pointer.
    return std::move(mpOwnedRagDoll);
}

std::unique_ptr<SkierPhysics> SkierBodyModel::ReleaseController()
{
    return std::move(mpOwnedController);
}

void SkierBodyModel::Complete()
{
    // Complete needs a successful Build, must not have run yet, and needs both owned parts still
    // held.
    if (!mBuilt || mCompleted || !mpOwnedRagDoll || !mpOwnedController) {
        LogError(PhysicsLog(), "skier body: completed before it was built, twice or after a release");
        return;
    }
    mCompleted = true;
    // The bones are linked before the doll is given to the world, so its joints are in place
    // before the world steps it.
    mpRagDoll->LinkBones();
    // The controller is added before the rag doll, in the order the header prescribes. release()
    // hands ownership to the world.
    mpWorld->AddManipulator(mpOwnedController.release());
    mpWorld->AddManipulator(mpOwnedRagDoll.release());
    if (mspDebugParent)
        mpDebugDraw = std::make_unique<PhysicsDebugDraw>(*mpWorld, mspDebugParent);
}
