// The skier's body model on the generated skier: its bodies, shapes, joints, exclusions, the
// orders the world keeps, and the track colliders it builds from curves, banners and gates.
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "platform/foundation/math/OrientedBoxFit.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/game/physics/SkierFixture.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace SkierFixture;

namespace {

// Shorthand for Math::MAX_REAL, the value the rows below expect as the second joint limit of every
// jointed bone except ctrl_stk_r and ctrl_stk_l.
constexpr float MAX = Math::MAX_REAL;

// "box hx hy hz" or "ellipsoid rx ry rz".
std::string Describe(const GeometricShapeP2* shape)
{
    // Tries the box type first, then the ellipsoid; any other shape, or a null pointer
    // (dynamic_cast yields null), gives an empty string. Default stream formatting prints 0.051 as
    // "0.051", which the expected strings rely on.
    std::ostringstream text;
    if (auto* box = dynamic_cast<const CuboidShapeP2*>(shape))
        text << "box " << box->mHalfExtents.x << " " << box->mHalfExtents.y << " " << box->mHalfExtents.z;
    else if (auto* ellipsoid = dynamic_cast<const EllipsoidShapeP2*>(shape))
        text << "ellipsoid " << ellipsoid->mRadii.x << " " << ellipsoid->mRadii.y << " " << ellipsoid->mRadii.z;
    return text.str();
}

// The inertia of a solid of mass 1: a box of half extents, or an ellipsoid of radii.
Matrix3 UnitInertia(const std::string& shape)
{
    // Parses a Describe string back into a kind and three sizes. Any kind other than "box" takes
    // the ellipsoid divisor 5. Example: "box 0.05 0.13 0.05" gives xx = (0.0169 + 0.0025) / 3 ≈
    // 0.006467 and yy = (0.0025 + 0.0025) / 3 ≈ 0.001667.
    std::istringstream text(shape);
    std::string kind;
    float a, b, c;
    text >> kind >> a >> b >> c;
    const float d = kind == "box" ? 3.0f : 5.0f;
    return Matrix3::Diagonal((b * b + c * c) / d, (a * a + c * c) / d, (a * a + b * b) / d);
}

// Compares all nine entries. A tolerance of 0, as used for the main body, demands exact equality.
// Failures are tagged with the label and the row and column digits, e.g. "limp 12".
void ExpectNear(const Matrix3& a, const Matrix3& b, float tolerance, const std::string& what)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " " << r << c;
}

// Pairs 0 to 2 compare each anchor pushed one unit along column k of its own frame; pair 3
// compares the bare anchors. The result is the world-space gap from A's point to B's point, so it
// is zero when the pair coincides. The pair index also selects mLimits[pair] in the ski check
// below.
Vector3 PairSeparation(const JointConstraintP2& joint, int pair)
{
    const Vector3 a = pair < 3 ? joint.mAnchorA + joint.mFrameA.GetColumn(pair) : joint.mAnchorA;
    const Vector3 b = pair < 3 ? joint.mAnchorB + joint.mFrameB.GetColumn(pair) : joint.mAnchorB;
    return (joint.mpBodyB->mPosition + joint.mpBodyB->mOrientation * b) -
           (joint.mpBodyA->mPosition + joint.mpBodyA->mOrientation * a);
}

// Both bodies must list each other; an exclusion recorded on one side only counts as not excluded.
bool Excluded(const RigidBodyP2* a, const RigidBodyP2* b)
{
    auto has = [](const RigidBodyP2* x, const RigidBodyP2* y) {
        return std::find(x->mCollisionExclusions.begin(), x->mCollisionExclusions.end(), y) !=
               x->mCollisionExclusions.end();
    };
    return has(a, b) && has(b, a);
}

// SetUp only builds the Rig on the loaded track ground. Each test then calls Make itself and
// asserts that it succeeds. A fatal failure in SetUp, such as a missing track, skips the test
// body.
class SkierBodyModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Loaded().trackGround, nullptr);
        rig = std::make_unique<Rig>(Loaded().trackGround.get(), true);
    }
    // Looks the bone up by its node name and dereferences the result; it is only called with names
    // the doll has.
    RigidBodyP2* Body(const char* bone) const { return rig->model.FindBone(bone)->mpBody; }

    std::unique_ptr<Rig> rig;
};

// Checks each bone against a table in the doll's bone order, then the swing limits, the main body,
// the parts the model keeps, and the attachments.
TEST_F(SkierBodyModelTest, BodiesShapesAndJointsFollowTheSkiersDesign)
{
    ASSERT_TRUE(rig->Make());
    // One row per bone. limits and strengths give the joint's first three axes; group is the
    // body's collision group.
    struct Row {
        const char* bone;
        float mass;
        std::string shape;
        std::string inertiaOf; // empty: 0.1 x identity
        float slideFriction;
        float limits[3];
        float strengths[3];
        float damping;
        int group;
    };
    const std::string pelvis = "ellipsoid 0.13 0.15 0.12", limb = "box 0.05 0.13 0.05", shin = "box 0.1 0.16 0.05",
                      ski = "box 0.05 0.1 1", pole = "ellipsoid 0.06 0.06 0.6", head = "ellipsoid 0.13 0.13 0.13",
                      chest = "ellipsoid 0.05 0.051 0.051";
    // Row order must match GetBones() exactly, since rows are paired with bones by index. kni_l
    // expects the limb box as its shape but the shin box for its inertia, unlike kni_r.
    const Row rows[] = {
        {"bkn_c", 20, pelvis, pelvis, 0.4f, {0.01f, MAX, 0.01f}, {10, 0, 20}, 5, 1},
        {"hft_r", 15, limb, limb, 0.4f, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20, 1},
        {"hft_l", 15, limb, limb, 0.4f, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20, 1},
        {"kni_r", 10, shin, shin, 0.4f, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20, 1},
        {"kni_l", 10, limb, shin, 0.4f, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20, 1},
        {"elb_2_r", 3, limb, limb, 0.4f, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20, 1},
        {"elb_2_l", 3, limb, limb, 0.4f, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20, 1},
        {"slt_2_r", 5, limb, limb, 0.4f, {0.2f, MAX, 0.01f}, {15, 0, 15}, 20, 1},
        {"slt_2_l", 5, limb, limb, 0.4f, {0.03f, MAX, 0.01f}, {15, 0, 15}, 20, 1},
        {"rkn_c", 10, pelvis, pelvis, 0.4f, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4, 3},
        {"brs_c", 10, chest, chest, 0.4f, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4, 3},
        {"hls_1_c", 6, head, head, 0.4f, {0.08f, MAX, 0.04f}, {10, 0, 20}, 4, 1},
        {"ctrl_stk_r", 2, pole, "", 0.4f, {0.01f, 0.01f, 0.01f}, {0, 0, 0}, 4, 1},
        {"ctrl_stk_l", 2, pole, "", 0.4f, {0.01f, 0.01f, 0.01f}, {0, 0, 0}, 4, 1},
        {"frs_r", 5, ski, "", 0.05f, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2, 1},
        {"frs_l", 5, ski, "", 0.05f, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2, 1},
    };
    const std::vector<RagDollBoneP2*>& bones = rig->model.GetRagDoll()->GetBones();
    // Sixteen bones, one per row.
    ASSERT_EQ(bones.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.bone);
        const RagDollBoneP2& bone = *bones[i];
        const RigidBodyP2& body = *bone.mpBody;
        EXPECT_EQ(bone.mspNode->GetName(), String(row.bone));
        EXPECT_EQ(body.mMass, row.mass);
        EXPECT_EQ(Describe(body.mpShape), row.shape);
        // Limp inertia is the solid's unit inertia times the mass. Example hft_r: 15 ×
        // diag(0.006467, 0.001667, 0.006467) ≈ diag(0.097, 0.025, 0.097). Rows with an empty
        // inertiaOf keep 0.1 × identity in both states.
        const Matrix3 limp = row.inertiaOf.empty() ? Matrix3::Diagonal(0.1f, 0.1f, 0.1f) : UnitInertia(row.inertiaOf) * row.mass;
        // The racing inertia is 40 times the limp one, e.g. hft_r ≈ diag(3.88, 1.0, 3.88). The
        // body's inertia must equal it, so the built doll starts in the racing state. The looser
        // tolerance covers the scaled values.
        const Matrix3 racing = row.inertiaOf.empty() ? limp : limp * 40.0f;
        ExpectNear(bone.mInertiaLimp, limp, 1e-6f, "limp");
        ExpectNear(bone.mInertiaRacing, racing, 1e-5f, "racing");
        ExpectNear(body.mBodyInertia, racing, 1e-5f, "body");
        EXPECT_EQ(body.mSlideFriction, row.slideFriction);
        EXPECT_EQ(body.mStickSpeed, 0.0f);
        EXPECT_EQ(body.mRestitution, 0.0f);
        // rfind(..., 0) == 0 is a prefix test, so only frs_r and frs_l get linear drag 0.005.
        EXPECT_EQ(body.mLinearDrag, std::string(row.bone).rfind("frs_", 0) == 0 ? 0.005f : 0.0f);
        EXPECT_EQ(body.mGroup, row.group);
        EXPECT_TRUE(body.mNeverSleeps);
        // Bone 0 is the root and has no link, so the joint checks are skipped for it.
        if (i == 0) {
            EXPECT_EQ(bone.mpLink, nullptr) << "the pelvis is the root";
            continue;
        }
        ASSERT_NE(bone.mpLink, nullptr);
        const JointConstraintP2& joint = *bone.mpLink->mpJoint;
        // Only the first three limits vary per bone; the fourth is 0.01 on every link.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(joint.mLimits[k], row.limits[k]) << k;
            EXPECT_EQ(joint.mStrengths[k], row.strengths[k]) << k;
        }
        EXPECT_EQ(joint.mLimits[3], 0.01f);
        EXPECT_EQ(joint.mAngularDamping, row.damping);
    }

    // The twist and swing limits are in degrees as the table states them. The left elb_2 and slt_2
    // mirror the right ones with the signs swapped.
    struct Swing {
        const char* bone;
        Vector3 axis;
        float twistMax, twistMin, swing;
    };
    const Swing swings[] = {
        {"hft_r", {1, 0, 0}, 0, -90, 40},   {"hft_l", {1, 0, 0}, 0, -90, 40},  {"kni_r", {1, 0, 0}, 130, 0, 0},
        {"kni_l", {1, 0, 0}, 130, 0, 0},    {"elb_2_r", {0, 1, 0}, 100, 0, 0}, {"elb_2_l", {0, 1, 0}, -100, 0, 0},
        {"slt_2_r", {0, 0, 1}, 80, -20, 50}, {"slt_2_l", {0, 0, 1}, -80, 20, 50}, {"rkn_c", {0, 1, 0}, 10, -10, 20},
        {"brs_c", {0, 1, 0}, 10, -10, 20},  {"hls_1_c", {1, 0, 0}, 40, -30, 40},
    };
    // Summing the flags counts the limited bones. 16 bones less bkn_c, the two ctrl_stk and the
    // two frs leaves the eleven in the table.
    int limited = 0;
    for (const RagDollBoneP2* bone : bones)
        limited += bone->mHasSwingLimit;
    EXPECT_EQ(limited, int(std::size(swings))) << "pelvis, poles and skis have none";
    for (const Swing& swing : swings) {
        SCOPED_TRACE(swing.bone);
        const RagDollBoneP2& bone = *rig->model.FindBone(swing.bone);
        EXPECT_TRUE(bone.mHasSwingLimit);
        EXPECT_EQ(bone.mLimitAxis, swing.axis);
        EXPECT_EQ(bone.mTwistMax, swing.twistMax);
        EXPECT_EQ(bone.mTwistMin, swing.twistMin);
        EXPECT_EQ(bone.mSwingAngle, swing.swing);
        // At build time every swing limit has zero strength and damping, and its limit joint
        // exists but is inactive.
        EXPECT_EQ(bone.mLimitStrengths[0], 0.0f);
        EXPECT_EQ(bone.mLimitStrengths[1], 0.0f);
        EXPECT_EQ(bone.mLimitDamping, 0.0f);
        ASSERT_NE(bone.mpLink->mpLimitJoint, nullptr);
        EXPECT_FALSE(bone.mpLink->mpLimitJoint->mActive);
    }

    // The main body's inertia is an exact 80 × identity, not the solid box formula, which for 100
    // kg would give xx = (0.01 + 1.44) / 3 × 100 ≈ 48.3.
    const RigidBodyP2& main = rig->Main();
    EXPECT_EQ(Describe(main.mpShape), "box 0.4 0.1 1.2");
    EXPECT_EQ(main.mMass, 100.0f);
    ExpectNear(main.mBodyInertia, Matrix3::Diagonal(80, 80, 80), 0.0f, "main");
    EXPECT_TRUE(main.mNeverSleeps);
    EXPECT_FALSE(main.mFixed);
    EXPECT_EQ(main.mSlideFriction, 0.0f);
    EXPECT_EQ(main.mStickSpeed, 0.0f);
    EXPECT_EQ(main.mRestitution, 0.0f);
    EXPECT_EQ(main.mLinearDrag, 0.0f);
    EXPECT_EQ(main.mAngularDrag, 0.0f);
    // Before PlaceAt the main body sits at the origin, unrotated.
    EXPECT_EQ(main.mPosition, Vector3());
    EXPECT_EQ(main.mOrientation, Matrix3::Identity());

    // What the skier keeps.
    EXPECT_EQ(rig->model.GetPelvisBody(), Body("bkn_c"));
    EXPECT_EQ(rig->model.GetSki1Body(), Body("frs_r"));
    EXPECT_EQ(rig->model.GetSki2Body(), Body("frs_l"));
    EXPECT_EQ(rig->model.GetSkeleton()->GetName(), String("bkn_c"));
    const BalanceManipulatorP2& balance = *rig->model.GetBalance();
    // The balance manipulator acts on the main body, with frs_r as its left part, frs_l as its
    // right part and bkn_c as the torso.
    EXPECT_EQ(balance.mpBalanceBody, &main);
    EXPECT_EQ(balance.mpLeftPart, rig->model.FindBone("frs_r"));
    EXPECT_EQ(balance.mpRightPart, rig->model.FindBone("frs_l"));
    EXPECT_EQ(balance.mpTorsoPart, rig->model.FindBone("bkn_c"));
    // The attachments: the skis and poles on their holders.
    const std::pair<const char*, const char*> attachments[] = {
        {"frs_r", "ski1"}, {"frs_l", "ski2"}, {"ctrl_stk_r", "pole2"}, {"ctrl_stk_l", "pole1"}};
    // Each attachment hangs on the bone's own node, so the attachment parent and the bone's node
    // are the same object.
    for (const auto& [bone, node] : attachments) {
        const RagDollBoneP2& part = *rig->model.FindBone(bone);
        ASSERT_NE(part.mspAttachment, nullptr) << bone;
        EXPECT_EQ(part.mspAttachment->GetName(), String(node)) << bone;
        EXPECT_EQ(part.mspAttachmentParent.Get(), part.mspNode.Get()) << bone;
    }
    // The skis report their impulses, and so does every track collider (none without a listener).
    EXPECT_TRUE(rig->model.GetSki1Body()->mImpulseListeners.empty());
}

// The world's lists must hold the shapes, bodies and manipulators in a fixed order.
TEST_F(SkierBodyModelTest, TheCollisionSetTheBodiesAndTheManipulatorsComeInTheirOrder)
{
    ASSERT_TRUE(rig->Make());
    // Shapes: the seven of the doll in their set order, the main body's box, three boxes per fence
    // family, one per banner, the gate box.
    std::vector<std::string> shapes;
    // Collects the shapes in set order so they can be compared as text.
    for (const auto& shape : rig->shapes.mShapes)
        shapes.push_back(Describe(shape.get()));
    const std::vector<std::string> expected = {
        "ellipsoid 0.13 0.15 0.12", "box 0.05 0.13 0.05", "box 0.05 0.1 1", "ellipsoid 0.13 0.13 0.13",
        "ellipsoid 0.06 0.06 0.6", "ellipsoid 0.05 0.051 0.051", "box 0.1 0.16 0.05", "box 0.4 0.1 1.2",
        "box 0.6 1 1.5", "box 0.6 1 1.5", "box 0.6 1 1.5", "box 0.6 2 1.5", "box 0.6 2 1.5", "box 0.6 2 1.5",
        "box 0.6 0.65 1.5", "box 0.6 0.65 1.5", "box 0.6 0.65 1.5"};
    // Between the seventeen expected shapes and the final gate box come three banner boxes. Their
    // sizes come from the track's meshes, so only their count is fixed here.
    ASSERT_EQ(shapes.size(), expected.size() + 3 + 1);
    // The iterator offset needs a signed type, hence the long cast.
    EXPECT_EQ(std::vector<std::string>(shapes.begin(), shapes.begin() + long(expected.size())), expected);
    EXPECT_EQ(shapes.back(), "box 0.18 0.4 0.4");

    // Bodies: the sixteen bones, the main body, then the fixed colliders.
    const std::vector<RigidBodyP2*>& bodies = rig->world.mBodies;
    // The first sixteen bodies are the bone bodies in GetBones() order.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(bodies[i], rig->model.GetRagDoll()->GetBones()[i]->mpBody) << i;
    EXPECT_EQ(bodies[16], &rig->Main());
    // Each curve yields int(length / 3) + 1 pieces, the same rule the collider test below checks.
    // A 7 m curve gives 3 pieces.
    int curvePieces = 0;
    for (int family = 0; family < 3; ++family) {
        for (const auto& curve : rig->model.GetColliderCurves(family))
            curvePieces += int(curve->GetLength() / 3.0f) + 1;
    }
    EXPECT_EQ(rig->model.GetColliderCurves(0).size(), 2u);
    EXPECT_EQ(rig->model.GetColliderCurves(1).size(), 1u);
    EXPECT_EQ(rig->model.GetColliderCurves(2).size(), 1u);
    // Seventeen moving bodies, every fence piece, three banners and two poles per gate. With the
    // four gates asserted below, that is eight gate bodies.
    ASSERT_EQ(bodies.size(), 17u + curvePieces + 3 + 2 * Loaded().gates.size());
    // Every body after the main body is a fixed collider.
    for (size_t i = 17; i < bodies.size(); ++i)
        EXPECT_TRUE(bodies[i]->mFixed) << i;
    EXPECT_EQ(Loaded().gates.size(), 4u);

    // Manipulators: the balance manipulator's ski joints, itself, the doll's joints in bone order,
    // the controller, the doll.
    const std::vector<ManipulatorP2*>& active = rig->world.GetActiveManipulators();
    const BalanceManipulatorP2* balance = rig->model.GetBalance();
    // 3 + 15 + 2: the two ski joints and the balance manipulator, one link joint per non-root
    // bone, then the controller and the doll.
    ASSERT_EQ(active.size(), 3u + 15u + 2u);
    EXPECT_EQ(active[0], balance->mpLeftSkiJoint);
    EXPECT_EQ(active[1], balance->mpRightSkiJoint);
    EXPECT_EQ(active[2], balance);
    // The loop starts at 1 because bone 0 has no link; bone i's joint sits at active[2 + i].
    for (size_t i = 1; i < 16; ++i)
        EXPECT_EQ(active[2 + i], rig->model.GetRagDoll()->GetBones()[i]->mpLink->mpJoint) << i;
    EXPECT_EQ(active[18], rig->controller);
    EXPECT_EQ(active[19], rig->model.GetRagDoll());
}

// Checks which bone pairs are kept out of collision and which are left free.
TEST_F(SkierBodyModelTest, BodiesThatAlwaysTouchNeverCollide)
{
    ASSERT_TRUE(rig->Make());
    struct Pair {
        const char* a;
        const char* b;
        bool excluded;
    };
    const Pair pairs[] = {
        {"ctrl_stk_r", "slt_2_r", true}, {"ctrl_stk_r", "hft_r", true}, {"ctrl_stk_r", "kni_r", true},
        {"ctrl_stk_l", "slt_2_l", true}, {"ctrl_stk_l", "hft_l", true}, {"ctrl_stk_l", "kni_l", true},
        {"hls_1_c", "slt_2_l", true},    {"hls_1_c", "slt_2_r", true},  {"frs_r", "frs_l", true},
        // The thighs with everything, every bone with its parent.
        {"hft_r", "ctrl_stk_l", true},   {"hft_l", "frs_r", true},      {"kni_r", "frs_r", true},
        {"hls_1_c", "brs_c", true},      {"elb_2_l", "ctrl_stk_l", true},
        // Free to collide.
        {"ctrl_stk_r", "ctrl_stk_l", false}, {"ctrl_stk_r", "kni_l", false}, {"hls_1_c", "bkn_c", false},
        {"frs_r", "kni_l", false},       {"kni_r", "kni_l", false},    {"elb_2_r", "bkn_c", false},
    };
    // Excluded demands the exclusion on both bodies, so each listed pair is checked in both
    // directions.
    for (const Pair& pair : pairs)
        EXPECT_EQ(Excluded(Body(pair.a), Body(pair.b)), pair.excluded) << pair.a << " " << pair.b;
    // The main body is excluded from every bone.
    for (const RagDollBoneP2* bone : rig->model.GetRagDoll()->GetBones())
        EXPECT_TRUE(Excluded(&rig->Main(), bone->mpBody)) << bone->mspNode->GetName().c_str();
}

// Beside the right-hand net on the slope: the main body meets the snow and the net, never a bone.
TEST_F(SkierBodyModelTest, InOneStepTheMainBodyTouchesTheTerrainAndAFenceButNoneOfItsBones)
{
    ASSERT_TRUE(rig->Make());
    // The skier stands at x = 21.3, 100 along z, heading from the curve's point at 100 towards its
    // point at 102, so it points down the track.
    rig->PlaceAt(21.3f, 100.0f, Loaded().trackCurve->GetPosition(102) - Loaded().trackCurve->GetPosition(100));
    // A single step is enough to fill the world's contact list.
    rig->world.Step(false);
    int terrain = 0, fence = 0, bone = 0;
    // Only contacts involving the main body are counted. A null partner counts as terrain, a fixed
    // body as fence, and any moving body as a bone.
    for (const ContactP2& contact : rig->world.mContacts) {
        const bool main = contact.bodyA == &rig->Main() || contact.bodyB == &rig->Main();
        if (!main)
            continue;
        const RigidBodyP2* other = contact.bodyA == &rig->Main() ? contact.bodyB : contact.bodyA;
        if (!other)
            ++terrain;
        else if (other->mFixed)
            ++fence;
        else
            ++bone;
    }
    EXPECT_GT(terrain, 0);
    EXPECT_GT(fence, 0);
    EXPECT_EQ(bone, 0);
}

// The demo track's fences keep the skier in: skiing into either net beside the piste or into the
// hanging net across the run-out, it stays on the piste's side.
TEST_F(SkierBodyModelTest, TheDemoTracksFencesStopTheSkierOnThePistesSide)
{
    // Each case skis into one net at a set speed, starting from (x, z) along the given heading.
    struct Case {
        const char* fence;
        float x, z;
        Vector3 heading;
        float speed;
    };
    const Case cases[] = {
        {"right net", 19.0f, 120.0f, Vector3(1, 0, 0.2f), 6.0f},
        {"left net", -19.0f, 120.0f, Vector3(-1, 0, 0.2f), 6.0f},
        {"hanging net", 0.0f, 362.0f, Vector3(0, 0, 1), 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fence);
        // Every case gets its own Rig, so the runs do not share state.
        Rig rig(Loaded().trackGround.get(), true);
        ASSERT_TRUE(rig.Make());
        rig.PlaceAt(c.x, c.z, c.heading, c.speed);
        rig.Steps(300);
        const Vector3 p = rig.Main().mPosition;
        // Only the hanging-net case heads straight along +z. It must stop short of z = 372, while
        // the side nets must keep |x| below 22.
        if (c.heading.z == 1.0f)
            EXPECT_LT(p.z, 372.0f);
        else
            EXPECT_LT(Math::FAbs(p.x), 22.0f);
    }
}

// Checks that the joints coincide right after Make and that the ski joints stay near their limits
// once the skier is placed on the track.
TEST_F(SkierBodyModelTest, JointsHoldAtTheSetUpPoseAndTheSkisStayWithinTheirLimitsAfterSettling)
{
    ASSERT_TRUE(rig->Make());
    // All four pairs of every link joint coincide within 1e-4 in the built pose.
    for (const RagDollLinkP2* link : rig->model.GetRagDoll()->GetLinks()) {
        for (int pair = 0; pair < 4; ++pair)
            EXPECT_LT(PairSeparation(*link->mpJoint, pair).Length(), 1e-4f)
                << link->mpChildBone->mspNode->GetName().c_str() << " " << pair;
    }
    const BalanceManipulatorP2& balance = *rig->model.GetBalance();
    // The balance manipulator is measured as a joint as well, and its four pairs coincide too.
    for (int pair = 0; pair < 4; ++pair)
        EXPECT_LT(PairSeparation(balance, pair).Length(), 1e-4f) << pair;

    // Places the skier at the track curve's point at 1, heading towards its point at 3.
    const Vector3 start = Loaded().trackCurve->GetPosition(1.0f);
    rig->PlaceAt(start.x, start.z, Loaded().trackCurve->GetPosition(3.0f) - start);
    for (const JointConstraintP2* ski : {balance.mpLeftSkiJoint, balance.mpRightSkiJoint}) {
        // Pair 1 is left unchecked. The others may exceed their own limit by at most 2e-3.
        for (int pair : {0, 2, 3})
            EXPECT_LE(PairSeparation(*ski, pair).Length(), ski->mLimits[pair] + 2e-3f) << pair;
    }
}

// Fits an oriented box to each pole mesh's vertices in world space and compares it with the pole's
// body.
TEST_F(SkierBodyModelTest, EachPoleBodyLiesInsideItsPolesFittedBoxAndAlongIt)
{
    ASSERT_TRUE(rig->Make());
    for (const auto& [bone, node] : {std::pair{"ctrl_stk_r", "pole2"}, std::pair{"ctrl_stk_l", "pole1"}}) {
        SCOPED_TRACE(bone);
        // The pole node's first child must be its TriMesh. Each vertex is taken to world space
        // before fitting.
        auto* pole = Find<Du3::Node>(rig->avatar, node);
        ASSERT_NE(pole, nullptr);
        auto* mesh = Du3::DynamicCast<Du3::TriMesh>(pole->GetChild(0));
        ASSERT_NE(mesh, nullptr);
        std::vector<Vector3> points;
        for (const Vector3& vertex : mesh->GetVertices()->GetData())
            points.push_back(mesh->GetWorld().ApplyForward(vertex));
        const Box3 box = FitOrientedBox(points.data(), int(points.size()));
        const RigidBodyP2& body = *Body(bone);
        EXPECT_TRUE(box.Contains(body.mPosition));
        // Its long axis (z) runs along the pole.
        EXPECT_GT(Math::FAbs(body.mOrientation.GetColumn(2).Dot(box.axis[2])), 0.999f);
    }
}

// Tests AddCurveColliders directly on a flat ground, outside any built skier.
class SkierColliderTest : public ::testing::Test {
protected:
    // The collider boxes get their grids built once, before any test uses them.
    SkierColliderTest() : ground(MakeSlope(0.0f, 50000.0f))
    {
        for (CuboidShapeP2& box : boxes)
            box.BuildGrid(0.1f);
    }

    // The listener does nothing; it only shows up in the bodies' listener lists.
    struct Listener : ImpulseListenerP2 {
        void OnImpulse(RigidBodyP2*, RigidBodyP2*, const Vector3&, const Vector3&, int) override {}
    } listener;
    std::unique_ptr<HeightMapP2> ground;
    // Three identical boxes, so the tests tell first, middle and last apart by pointer, not by
    // size.
    CuboidShapeP2 boxes[3] = {{0.6f, 1.0f, 1.5f}, {0.6f, 1.0f, 1.5f}, {0.6f, 1.0f, 1.5f}};
};

TEST_F(SkierColliderTest, ACurveIsCutIntoPiecesOfAtMostThreeTheFirstAndLastClosingTheEnds)
{
    struct Case {
        float length;
        int pieces;
    };
    // Pieces = int(length / 3) + 1: 7 gives 3, 2.5 gives 1, 3.0 gives 2 and 9.5 gives 4.
    for (const Case& c : {Case{7.0f, 3}, Case{2.5f, 1}, Case{3.0f, 2}, Case{9.5f, 4}}) {
        SCOPED_TRACE(c.length);
        SystemP2 world(0.01f);
        Du3::Pointer<SegmentedCurve> curve = StraightCurve(Vector3(5, 0, 0), Vector3(5, 0, c.length), 3.0f);
        ASSERT_NEAR(curve->GetLength(), c.length, 1e-3f);
        EXPECT_EQ(SkierBodyModel::AddCurveColliders(world, *curve, ground.get(), &boxes[0], &boxes[1], &boxes[2], 2.0f,
                                                    &listener),
                  c.pieces);
        ASSERT_EQ(world.mBodies.size(), size_t(c.pieces));
        // Each piece has an equal share. For 7 m that is 2.333 m, with centres at 1.167, 3.5 and
        // 5.833.
        const float piece = curve->GetLength() / float(c.pieces);
        for (int g = 0; g < c.pieces; ++g) {
            const RigidBodyP2& body = *world.mBodies[size_t(g)];
            // The last piece is tested first, so a curve of one piece gets boxes[2], the last box.
            const CuboidShapeP2* expected = g == c.pieces - 1 ? &boxes[2] : (g == 0 ? &boxes[0] : &boxes[1]);
            EXPECT_EQ(body.mpShape, expected) << g;
            EXPECT_TRUE(body.mFixed);
            EXPECT_EQ(body.mMass, 100.0f);
            EXPECT_EQ(body.mSlideFriction, 0.2f);
            EXPECT_EQ(body.mImpulseListeners, std::vector<ImpulseListenerP2*>{&listener});
            // Half way along its piece, half the fence's height above the snow, along the curve.
            EXPECT_NEAR(body.mPosition.z, (g + 0.5f) * piece, 1e-3f) << g;
            EXPECT_NEAR(body.mPosition.y, 1.0f, 1e-4f);
            EXPECT_NEAR(body.mPosition.x, 5.0f, 1e-4f);
            EXPECT_NEAR(body.mOrientation.GetColumn(2).z, 1.0f, 1e-5f);
        }
    }
}

// A curve of infinite length adds nothing. A very long one is capped.
TEST_F(SkierColliderTest, ACurveWithoutAFiniteLengthGetsNoBoxesAndALongOneAtMost10000)
{
    SystemP2 world(0.01f);
    LogCapture log;
    Du3::Pointer<SegmentedCurve> endless = StraightCurve(Vector3(-3e38f, 0, 0), Vector3(3e38f, 0, 0), 1e38f);
    // The endpoints ±3e38 overflow the length to infinity.
    ASSERT_FALSE(std::isfinite(endless->GetLength()));
    EXPECT_EQ(SkierBodyModel::AddCurveColliders(world, *endless, ground.get(), &boxes[0], &boxes[1], &boxes[2], 2.0f,
                                                nullptr),
              0);
    EXPECT_TRUE(world.mBodies.empty());
    // 40000 m would give int(40000 / 3) + 1 = 13334 pieces, which is more than the cap, so exactly
    // kMaxCurvePieces bodies are added.
    Du3::Pointer<SegmentedCurve> long_ = StraightCurve(Vector3(0, 0, -20000), Vector3(0, 0, 20000), 100.0f);
    EXPECT_EQ(SkierBodyModel::AddCurveColliders(world, *long_, ground.get(), &boxes[0], &boxes[1], &boxes[2], 2.0f,
                                                nullptr),
              SkierBodyModel::kMaxCurvePieces);
    EXPECT_EQ(world.mBodies.size(), size_t(SkierBodyModel::kMaxCurvePieces));
    // The two calls log two lines in all.
    EXPECT_EQ(log.Lines().size(), 2u);
}

// On every fence box only the +y and −x faces answer, with −z on the first piece and +z on the
// last closing the ends.
TEST_F(SkierBodyModelTest, FenceBoxesPushUpAndToTheRightTheEndsClosedAtFirstAndLastPiece)
{
    ASSERT_TRUE(rig->Make());
    // The three boxes of each family follow the main body's box in the set.
    for (int family = 0; family < 3; ++family) {
        SCOPED_TRACE(family);
        // Shapes 0 to 6 are the doll's and 7 is the main body's, so family f's boxes sit at 8 +
        // 3f, 9 + 3f and 10 + 3f.
        auto* first = dynamic_cast<CuboidShapeP2*>(rig->shapes.mShapes[size_t(8 + 3 * family)].get());
        auto* middle = dynamic_cast<CuboidShapeP2*>(rig->shapes.mShapes[size_t(9 + 3 * family)].get());
        auto* last = dynamic_cast<CuboidShapeP2*>(rig->shapes.mShapes[size_t(10 + 3 * family)].get());
        using F = CuboidShapeP2;
        const std::vector<bool> up = {first->mFaces[F::FACE_POS_Y], middle->mFaces[F::FACE_POS_Y], last->mFaces[F::FACE_POS_Y]};
        EXPECT_EQ(up, std::vector<bool>(3, true));
        for (const CuboidShapeP2* box : {first, middle, last}) {
            EXPECT_TRUE(box->mFaces[F::FACE_NEG_X]);
            EXPECT_FALSE(box->mFaces[F::FACE_POS_X]);
            EXPECT_FALSE(box->mFaces[F::FACE_NEG_Y]);
        }
        EXPECT_TRUE(first->mFaces[F::FACE_NEG_Z]);
        EXPECT_FALSE(first->mFaces[F::FACE_POS_Z]);
        EXPECT_FALSE(middle->mFaces[F::FACE_NEG_Z]);
        EXPECT_FALSE(middle->mFaces[F::FACE_POS_Z]);
        EXPECT_TRUE(last->mFaces[F::FACE_POS_Z]);
        EXPECT_FALSE(last->mFaces[F::FACE_NEG_Z]);
    }
}

// A thin upright banner mesh at (x, 0, z), along z.
Du3::Pointer<Du3::TriMesh> BannerMesh(const char* name, float x, float z, float thickness, int vertices = 8)
{
    // Bit 0 of i adds the thickness along x, bit 1 lifts the point 2 high, and bit 2 moves it 6
    // along z. For example, i = 5 gives (x + thickness, 0, z + 6).
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i)
        points.emplace_back(x + ((i & 1) ? thickness : 0.0f), (i & 2) ? 2.0f : 0.0f, z + ((i & 4) ? 6.0f : 0.0f));
    // vertices truncates the mesh; with fewer than three vertices there is no triangle.
    points.resize(size_t(vertices));
    std::vector<int> indices;
    if (vertices >= 3)
        indices = {0, 1, 2};
    Du3::Pointer<Du3::TriMesh> mesh = new Du3::TriMesh(new Du3::Vector3Array(points), new Du3::IntArray(indices));
    mesh->SetName(name);
    return mesh;
}

// The banner boxes a scene gets: the fixed bodies of mass 10 (the gate poles have none here).
std::vector<const RigidBodyP2*> BannerBodies(const SystemP2& world)
{
    // Banners are told apart as fixed bodies of mass 10. Gate poles share that mass, so this only
    // works on scenes without gates.
    std::vector<const RigidBodyP2*> banners;
    for (const RigidBodyP2* body : world.mBodies) {
        if (body->mFixed && body->mMass == 10.0f)
            banners.push_back(body);
    }
    return banners;
}

// Banner 5 is ignored because lookup stops at the first missing number, 4.
TEST(SkierBannerTest, NumberedBannersGetBoxesAtLeast06ThickUntilTheFirstMissingNumber)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Du3::Pointer<Du3::Node> scene = new Du3::Node;
    scene->AttachChild(BannerMesh("bannersCollShape1", 30, 10, 0.2f));
    scene->AttachChild(BannerMesh("bannersCollShape2", -30, 20, 2.0f));
    scene->AttachChild(BannerMesh("bannersCollShape3", 30, 40, 0.2f));
    scene->AttachChild(BannerMesh("bannersCollShape5", 30, 60, 0.2f));
    scene->UpdateGS();
    Rig rig(flat.get());
    // The model resolves banner names through the scene.
    rig.inputs.findObject = [&](const String& name) { return scene->GetObjectByName(name); };
    ASSERT_TRUE(rig.Make());
    // 5 comes after the missing 4.
    const std::vector<const RigidBodyP2*> banners = BannerBodies(rig.world);
    ASSERT_EQ(banners.size(), 3u);
    // Each banner spans z to z + 6, so its box centres at z + 3.
    const float zs[] = {13, 23, 43};
    for (size_t i = 0; i < 3; ++i) {
        const RigidBodyP2& body = *banners[i];
        EXPECT_NEAR(body.mPosition.z, zs[i], 1e-3f) << i;
        EXPECT_EQ(body.mSlideFriction, 0.1f);
        const auto* box = dynamic_cast<const CuboidShapeP2*>(body.mpShape);
        ASSERT_NE(box, nullptr);
        // Across the banner at least 0.6 (a 0.2 banner), else its half thickness; along it 3.
        std::vector<float> extents = {box->mHalfExtents.x, box->mHalfExtents.y, box->mHalfExtents.z};
        // Sorting makes the check independent of the box's axis order. Banner 1's half thickness
        // of 0.1 is raised to 0.6, banner 2's 1.0 stays, half the height is 1 and half the length
        // is 3.
        std::sort(extents.begin(), extents.end());
        EXPECT_NEAR(extents[0], i == 1 ? 1.0f : 0.6f, 1e-4f) << i;
        EXPECT_NEAR(extents[1], 1.0f, 1e-4f) << i;
        EXPECT_NEAR(extents[2], 3.0f, 1e-4f) << i;
        // At the centre of the banner, its axes a rotation.
        EXPECT_NEAR(body.mOrientation.Determinant(), 1.0f, 1e-4f);
    }

    // A mesh of two vertices is left out, with one logged line, and the numbering goes on.
    Du3::Pointer<Du3::Node> thin = new Du3::Node;
    thin->AttachChild(BannerMesh("bannersCollShape1", 30, 10, 0.2f));
    thin->AttachChild(BannerMesh("bannersCollShape2", 30, 20, 0.2f, 2));
    thin->AttachChild(BannerMesh("bannersCollShape3", 30, 40, 0.2f));
    thin->UpdateGS();
    Rig skipped(flat.get());
    skipped.inputs.findObject = [&](const String& name) { return thin->GetObjectByName(name); };
    LogCapture log;
    // Banner 2 has only two vertices; it is skipped and banners 1 and 3 still get boxes.
    ASSERT_TRUE(skipped.model.Build(skipped.inputs));
    EXPECT_EQ(BannerBodies(skipped.world).size(), 2u);
    EXPECT_TRUE(log.Contains(L"bannersCollShape2"));

    // Banner numbers reach 499 at most.
    Du3::Pointer<Du3::Node> many = new Du3::Node;
    // 510 banners are numbered, but only numbers up to 499 get boxes.
    for (int i = 1; i <= 510; ++i)
        many->AttachChild(BannerMesh(("bannersCollShape" + std::to_string(i)).c_str(), 30, float(i) * 10.0f, 1.5f));
    many->UpdateGS();
    Rig big(flat.get());
    big.inputs.findObject = [&](const String& name) { return many->GetObjectByName(name); };
    ASSERT_TRUE(big.model.Build(big.inputs));
    EXPECT_EQ(BannerBodies(big.world).size(), 499u);
}

// The gate test checks each pole's box, position, orientation and mass, and that a gate without
// width is skipped.
TEST(SkierGateTest, EachGatePoleGetsABoxBesideItAGateWithoutWidthNone)
{
    auto slope = MakeSlope(15.0f, 100.0f);
    Rig rig(slope.get());
    // Pole heights are ignored; the foot comes from the terrain. The second gate's poles share x
    // and z, so it has no width, gets no boxes and logs one line.
    const Vector3 p1(-6, 50, 20), p2(6, -50, 20);
    rig.inputs.gates = {{p1, p2}, {Vector3(3, 0, 40), Vector3(3, 7, 40)}};
    LogCapture log;
    ASSERT_TRUE(rig.Make());
    std::vector<const RigidBodyP2*> poles;
    for (const RigidBodyP2* body : rig.world.mBodies) {
        if (body->mFixed)
            poles.push_back(body);
    }
    ASSERT_EQ(poles.size(), 2u);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(Describe(poles[0]->mpShape), "box 0.18 0.4 0.4");
    // Along runs from p1 to p2 on the level; across = (1,0,0) × (0,1,0) = (0,0,1).
    const Vector3 along(1, 0, 0), across = along.Cross(Vector3(0, 1, 0));
    for (size_t i = 0; i < 2; ++i) {
        const Vector3 pole = i == 0 ? p1 : p2;
        // The box centre sits 0.2 above the terrain under the pole and 0.4 across from it.
        const Vector3 foot(pole.x, HeightAt(*slope, pole.x, pole.z) + 0.2f, pole.z);
        EXPECT_LT((poles[i]->mPosition - (foot + across * 0.4f)).Length(), 1e-4f) << i;
        EXPECT_EQ(poles[i]->mOrientation, Matrix3::FromColumns(along, Vector3(0, 1, 0), across));
        EXPECT_EQ(poles[i]->mMass, 10.0f);
    }
}

// Build must refuse a skeleton that lacks a bone from the table, or has no skeleton, or has no
// world.
TEST(SkierModelRefusalTest, ASkeletonWithoutATableBoneBuildsNoMore)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    // The head's bone goes; its child hangs on the shoulders.
    Du3::Node* head = Find<Du3::Node>(rig.avatar, "hls_1_c");
    Du3::Pointer<Du3::Spatial> below = head->DetachChildAt(0);
    head->GetParent()->AttachChild(below);
    TakeOut(head);
    LogCapture log;
    EXPECT_FALSE(rig.model.Build(rig.inputs));
    EXPECT_EQ(rig.model.GetController(), nullptr);
    EXPECT_EQ(rig.model.GetMainBody(), nullptr);
    // hls_1_c is row 11, so the eleven bodies already added for the bones before it remain.
    EXPECT_EQ(rig.world.mBodies.size(), 11u) << "the bones before the head";
    EXPECT_TRUE(rig.world.GetActiveManipulators().empty());
    EXPECT_FALSE(log.Lines().empty());
    // Without a skeleton at all, or without a world.
    Rig bare(flat.get());
    TakeOut(Find(bare.avatar, "bkn_c"));
    EXPECT_FALSE(bare.model.Build(bare.inputs));
    SkierBodyInputs none;
    SkierBodyModel model;
    // Default inputs hold no world and no skeleton.
    EXPECT_FALSE(model.Build(none));
}

// The controller's tuning must equal MakeSkierTuning for the racer and each weather.
TEST(SkierModelTuningTest, TheControllerIsTunedFromTheRacersSkisAndTheWeather)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    PlayerData player;
    player.SetCarve(20);
    player.SetGrip(70);
    player.SetSpeed(10);
    for (int weather : {2, 3, 4}) {
        Rig rig(flat.get(), false, &player, weather);
        ASSERT_TRUE(rig.Make());
        const SkierTuning expected = MakeSkierTuning(player, weather);
        const SkierTuning& tuning = rig.controller->mTuning;
        // All ten table entries must match exactly.
        EXPECT_EQ(std::vector<float>(tuning.table, tuning.table + 10), std::vector<float>(expected.table, expected.table + 10));
        EXPECT_EQ(tuning.gripFactor, expected.gripFactor);
        EXPECT_EQ(tuning.frictionFactor, expected.frictionFactor);
        EXPECT_EQ(tuning.limitFactor, expected.limitFactor);
    }
    // No racer's record: the untuned skis.
    Rig anonymous(flat.get());
    ASSERT_TRUE(anonymous.Make());
    // Without a PlayerData the tuning keeps these values.
    EXPECT_EQ(anonymous.controller->mTuning.table[9], 0.035f);
    EXPECT_EQ(anonymous.controller->mTuning.frictionFactor, 0.95f);
}

// A debug drawing exists only when the inputs carry a debug parent.
TEST(SkierDebugDrawingTest, TheModelDrawsItsWorldUnderTheDebugParent)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Du3::Pointer<Du3::Node> parent = new Du3::Node;
    Rig rig(flat.get());
    rig.inputs.debugParent = parent;
    ASSERT_TRUE(rig.Make());
    PhysicsDebugDraw* drawing = rig.model.GetDebugDraw();
    ASSERT_NE(drawing, nullptr);
    rig.PlaceAt(0, 0);
    // Rebuild draws around the focus, here the main body's position.
    drawing->mFocus = rig.Main().mPosition;
    drawing->Rebuild();
    // The seventeen moving bodies and the leaf under the skier.
    EXPECT_GE(parent->GetQuantity(), 17);
    Rig plain(flat.get());
    ASSERT_TRUE(plain.Make());
    // Without a debug parent there is no drawing.
    EXPECT_EQ(plain.model.GetDebugDraw(), nullptr);
}

} // namespace
