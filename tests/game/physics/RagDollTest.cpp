/*
 * Exercises the rag doll and the balance manipulator on the RagDollWorld fixture: joints and
 * frames at the set-up pose, limp and rigid joints, pose versus display trees, detaching bones,
 * SetPose, determinism across worlds and start times, and the balance body's joints. Most tests
 * build a world, may start a looped knee bend on the pose skeleton, switch a mode through SetLimp,
 * SetJointsRigid or SetPose, step mWorld and then compare body points and orientations within
 * tolerances. HashDoll reduces every body's state to one number, so two runs can be compared step
 * by step.
 */
#include "RagDollFixture.h"

#include "game/physics/BalanceManipulatorP2.h"
#include "platform/foundation/scene/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Folds the bit patterns of each body's orientation, position, momentum and angular momentum into
// a 64-bit hash, xor then multiply, in body order. Equal hashes are taken as bit-identical states;
// -0.0 and 0.0 hash differently.
uint64_t HashDoll(const RagDollWorld& w)
{
    uint64_t hash = 1469598103934665603ull;
    auto add = [&](float value) {
        uint32_t bits;
        // memcpy gives the float's exact bits, so signed zeros and NaNs are hashed as they are
        // stored.
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    for (const RigidBodyP2* body : w.mWorld.mBodies) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                add(body->mOrientation[r][c]);
        }
        for (const Vector3* v : {&body->mPosition, &body->mMomentum, &body->mAngularMomentum}) {
            add(v->x);
            add(v->y);
            add(v->z);
        }
    }
    return hash;
}

// Largest absolute entry-wise difference, 0 for equal matrices. A NaN entry leaves worst
// unchanged, because fmax returns its other argument.
float MaxDifference(const Matrix3& a, const Matrix3& b)
{
    float worst = 0.0f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            worst = std::fmax(worst, std::fabs(a[r][c] - b[r][c]));
    }
    return worst;
}

// World position of a point given in the body's frame: rotate it by the orientation, then add the
// body's position.
Vector3 BodyPoint(const RigidBodyP2& body, const Vector3& local)
{
    return body.mPosition + body.mOrientation * local;
}

// The knee bent by 60 degrees, looped, as the only animation.
void PlayKneeBend(Du3::Bone* skeleton)
{
    auto* animation = new Du3::Animation;
    animation->SetName("bend");
    animation->SetDuration(1.0f);
    // A single key at time 0 on kni_r: a 60 degree turn about x with kni_r's set-up translation.
    // The tests expect this bend at whatever mixer time they evaluate.
    int track = animation->AddTrack("kni_r");
    Quaternion bent = Quaternion::FromRotationMatrix(Matrix3::RotationX(60.0f * Math::DEG_TO_RAD));
    animation->AddKey(track, 0.0f, bent, Vector3(0, -0.45f, 0));
    Du3::Mixer* mixer = skeleton->GetMixer();
    int index = mixer->RegisterAnimation(animation);
    mixer->StartAnimation(index, true, 1.0f, 0.0, 1.0f, 0.0f);
}

TEST(RagDollTest, AtTheSetUpPoseEveryJointIsSatisfied)
{
    // One tree, so pose and display are the same skeleton.
    RagDollWorld w(true);
    ASSERT_EQ(w.mBones.size(), 16u);
    EXPECT_EQ(w.mDoll->GetRootBone(), w.Bone("bkn_c"));
    // One link for each non-root bone: 16 bones give 15 links.
    EXPECT_EQ(w.mDoll->GetLinks().size(), 15u);
    for (const RagDollLinkP2* link : w.mDoll->GetLinks()) {
        // Each link has a main joint and, for swing-limited bones, a limit joint. Where a joint
        // exists, its two anchors must meet in world space at set-up.
        for (const JointConstraintP2* joint : {link->mpJoint, link->mpLimitJoint}) {
            if (!joint)
                continue;
            const RigidBodyP2& a = *joint->mpBodyA;
            const RigidBodyP2& b = *joint->mpBodyB;
            EXPECT_LT((BodyPoint(a, joint->mAnchorA) - BodyPoint(b, joint->mAnchorB)).Length(), 1e-5f);
            // The limit joint's A frame sits at the middle of the twist range, not at the pose.
            for (int i = 0; i < 3 && joint == link->mpJoint; ++i) {
                // Column i of each joint frame, taken into world space by its body's orientation,
                // must agree on both sides; the frames match at set-up.
                Vector3 ca(joint->mFrameA[0][i], joint->mFrameA[1][i], joint->mFrameA[2][i]);
                Vector3 cb(joint->mFrameB[0][i], joint->mFrameB[1][i], joint->mFrameB[2][i]);
                EXPECT_LT((a.mOrientation * ca - b.mOrientation * cb).Length(), 1e-5f)
                    << link->mpChildBone->mspNode->GetName().c_str();
            }
        }
        // Never tested against its parent.
        EXPECT_TRUE(link->mpChildBone->mpBody->IsExcluded(link->mpParentBone->mpBody));
        // A limit joint exists exactly for the bones given a swing limit. At set-up it is inactive
        // and the main joint is active, the arrangement that SetLimp(true) swaps.
        EXPECT_EQ(link->mpLimitJoint != nullptr, link->mpChildBone->mHasSwingLimit);
        if (link->mpLimitJoint) {
            EXPECT_FALSE(link->mpLimitJoint->mActive);
        }
        EXPECT_TRUE(link->mpJoint->mActive);
    }
}

TEST(RagDollTest, BoneFramesAreRotationsAlsoAlongTheReferenceAxes)
{
    RagDollWorld w(true);
    for (const RagDollBoneP2* bone : w.mBones) {
        const Matrix3& r = bone->mRotation;
        EXPECT_NEAR(r.Determinant(), 1.0f, 1e-5f) << bone->mspNode->GetName().c_str();
        EXPECT_LT(MaxDifference(r.Transpose() * r, Matrix3::Identity()), 1e-5f);
        EXPECT_TRUE(std::isfinite(bone->mpBody->mInverseMass));
    }
    // The left upper arm runs along +x: the bone's y axis is +x all the same.
    const Matrix3& arm = w.Bone("slt_2_l")->mRotation;
    // Entry [0][1] is the x component of the y column, so 1 means that column is +x. elb_2_l lies
    // 0.3 along +x from slt_2_l.
    EXPECT_NEAR(arm[0][1], 1.0f, 1e-6f);
    // Without an end node: identity, and the body at its node plus the offset.
    const RagDollBoneP2* head = w.Bone("hls_1_c");
    EXPECT_EQ(head->mRotation, Matrix3::Identity());
    // hls_1_c's offset is (0, 0.2, 0), so its centre sits 0.2 above mStart.
    EXPECT_LT((head->mCentre - (head->mStart + Vector3(0, 0.2f, 0))).Length(), 1e-6f);
}

TEST(RagDollTest, AMissingBoneOrEndNodeGivesNull)
{
    // A bare world and doll without ground or shapes, used only for AddBone's failure cases.
    SystemP2 world(0.01f);
    Du3::Pointer<Du3::Bone> skeleton = MakeTestSkeleton();
    auto* doll = new RagDollP2(world, skeleton, skeleton);
    world.AddManipulator(doll);
    RagDollBoneSpecP2 spec;
    spec.nodeName = "no_such_bone";
    // An unknown node name gives null. A known node with an unknown end name also gives null.
    // Neither adds a body to the world.
    EXPECT_EQ(doll->AddBone(nullptr, spec), nullptr);
    spec.nodeName = "bkn_c";
    EXPECT_EQ(doll->AddBone("no_such_end", spec), nullptr);
    EXPECT_TRUE(world.mBodies.empty());
    // A degenerate bone (end equal to start) keeps the identity.
    spec.nodeName = "hnd_r";
    // ctrl_stk_r's local translation is (0,0,0), so it coincides with hnd_r.
    RagDollBoneP2* bone = doll->AddBone("ctrl_stk_r", spec);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->mRotation, Matrix3::Identity());
}

TEST(RagDollTest, LimpDollFallsOntoThePlaneAndSettles)
{
    // Limp, lifted to height 1 and tilted 0.4 rad about x, then 600 steps over the ground.
    RagDollWorld w(true);
    w.mDoll->SetLimp(true);
    w.mDoll->SetPose(Vector3(0, 1.0f, 0), Matrix3::FromAxisAngle(Vector3(1, 0, 0), 0.4f));
    float fastest = 0.0f;
    for (int step = 0; step < 600; ++step) {
        w.mWorld.Step(false);
        for (const RagDollBoneP2* bone : w.mBones) {
            const RigidBodyP2& body = *bone->mpBody;
            ASSERT_TRUE(std::isfinite(body.mPosition.x + body.mPosition.y + body.mPosition.z)) << step;
            // No body may fall asleep during the fall. Every speed is checked to be finite, and
            // the largest one is kept.
            ASSERT_FALSE(body.mAsleep);
            float speed = body.GetVelocity().Length();
            ASSERT_TRUE(std::isfinite(speed));
            fastest = std::fmax(fastest, speed);
        }
    }
    // Final bounds: no speed above 15 during the run, every body between heights -0.1 and 0.6 at
    // the end, and the total kinetic energy (the sum of 0.5 m v^2) below 2.
    EXPECT_LT(fastest, 15.0f);
    float kinetic = 0.0f;
    for (const RagDollBoneP2* bone : w.mBones) {
        const RigidBodyP2& body = *bone->mpBody;
        kinetic += 0.5f * body.mMass * body.GetVelocity().SquaredLength();
        EXPECT_GT(body.mPosition.y, -0.1f) << bone->mspNode->GetName().c_str();
        EXPECT_LT(body.mPosition.y, 0.6f) << bone->mspNode->GetName().c_str();
    }
    EXPECT_LT(kinetic, 2.0f);
}

TEST(RagDollTest, SetLimpSwapsJointsAndInertiasBothWays)
{
    RagDollWorld w(true);
    w.mDoll->SetLimp(true);
    for (const RagDollLinkP2* link : w.mDoll->GetLinks()) {
        bool swing = link->mpChildBone->mHasSwingLimit;
        // When limp, a swing-limited link turns its main joint off and its limit joint on. Other
        // links keep the main joint.
        EXPECT_EQ(link->mpJoint->mActive, !swing);
        if (swing) {
            EXPECT_TRUE(link->mpLimitJoint->mActive);
        }
    }
    for (const RagDollBoneP2* bone : w.mBones)
        EXPECT_EQ(bone->mpBody->mBodyInertia, bone->mInertiaLimp);
    w.mDoll->SetLimp(false);
    for (const RagDollLinkP2* link : w.mDoll->GetLinks()) {
        EXPECT_TRUE(link->mpJoint->mActive);
        if (link->mpLimitJoint) {
            EXPECT_FALSE(link->mpLimitJoint->mActive);
        }
    }
    for (const RagDollBoneP2* bone : w.mBones)
        EXPECT_EQ(bone->mpBody->mBodyInertia, bone->mInertiaRacing);
}

// The rotation of the child node relative to the parent node, as the bodies carry them.
Matrix3 BodyNodeRelative(const RagDollBoneP2& parent, const RagDollBoneP2& child)
{
    // A node's world rotation is the body's orientation times mNodeToBody. The relative rotation
    // is the parent's transposed, times the child's.
    Matrix3 parentNode = parent.mpBody->mOrientation * parent.mNodeToBody;
    Matrix3 childNode = child.mpBody->mOrientation * child.mNodeToBody;
    return parentNode.Transpose() * childNode;
}

TEST(RagDollTest, WithJointsRigidItFollowsTheAnimatedSkeleton)
{
    // No ground, so only the joints and the animation act on the bodies.
    RagDollWorld w(true, false);
    PlayKneeBend(w.mPose);
    // Rigid joints must bring the bodies to the animated pose within three steps: the knee within
    // 2e-3 of the 60 degree bend.
    w.mDoll->SetJointsRigid(true);
    for (int step = 0; step < 3; ++step)
        w.mWorld.Step(false);
    Matrix3 animated = Matrix3::RotationX(60.0f * Math::DEG_TO_RAD);
    EXPECT_LT(MaxDifference(BodyNodeRelative(*w.Bone("hft_r"), *w.Bone("kni_r")), animated), 2e-3f);
    // Unanimated joints keep their set-up relation.
    EXPECT_LT(MaxDifference(BodyNodeRelative(*w.Bone("hft_l"), *w.Bone("kni_l")), Matrix3()), 2e-3f);
    // The main joint of kni_r's link, whose anchors must still meet.
    const JointConstraintP2& knee = *w.Bone("kni_r")->mpLink->mpJoint;
    EXPECT_LT((BodyPoint(*knee.mpBodyA, knee.mAnchorA) - BodyPoint(*knee.mpBodyB, knee.mAnchorB)).Length(), 2e-3f);

    // Flexible again, the springs bring the knee towards the animation from the set-up pose.
    RagDollWorld flexible(true, false);
    PlayKneeBend(flexible.mPose);
    for (int step = 0; step < 200; ++step)
        flexible.mWorld.Step(false);
    Matrix3 relative = BodyNodeRelative(*flexible.Bone("hft_r"), *flexible.Bone("kni_r"));
    // After 200 steps with flexible joints, the remaining difference must be under half of the
    // difference between a default Matrix3 and the bend.
    EXPECT_LT(MaxDifference(relative, animated), MaxDifference(Matrix3(), animated) * 0.5f);
}

// After a step, the display nodes carry the bodies: world rotation = body orientation x
// node-to-body, the root also at the body's node point.
void ExpectDisplayFollowsBodies(const RagDollWorld& w, const char* missing = nullptr)
{
    // A bone without a display node is allowed only for the node named missing, the one
    // MakeTestSkeleton left out of the display tree.
    for (const RagDollBoneP2* bone : w.mBones) {
        if (!bone->mspDisplayNode) {
            EXPECT_TRUE(missing && bone->mspNode->GetName() == String(missing));
            continue;
        }
        // Detached bones are not written to the display, so they are not checked here.
        if (!bone->mAttached)
            continue;
        Matrix3 expected = bone->mpBody->mOrientation * bone->mNodeToBody;
        EXPECT_LT(MaxDifference(bone->mspDisplayNode->GetWorldRotate(), expected), 1e-4f)
            << bone->mspNode->GetName().c_str();
    }
    const RagDollBoneP2* root = w.mDoll->GetRootBone();
    // Only the root's translation is checked: its display node must sit at the body point
    // mStartInBody.
    Vector3 point = BodyPoint(*root->mpBody, root->mStartInBody);
    EXPECT_LT((root->mspDisplayNode->GetWorldTranslate() - point).Length(), 1e-5f);
}

// One display arrangement; name becomes the test's suffix.
struct DisplayCase {
    const char* name;
    bool oneTree;
    const char* displaySkip;
};

class RagDollDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(RagDollDisplayTest, DisplayFollowsTheBodiesAndNeverFeedsThePose)
{
    const DisplayCase& c = GetParam();
    // Three cases: one shared tree, two trees, and two trees with brs_c missing from the display.
    RagDollWorld w(c.oneTree, true, c.displaySkip);
    PlayKneeBend(w.mPose);
    w.mWorld.Step(false);
    ExpectDisplayFollowsBodies(w, c.displaySkip);

    // Limp and falling: the display moves far from the animation, the pose stays animated.
    w.mDoll->SetLimp(true);
    // Lifted to 0.5 and turned 1 rad about z, so the limp bodies fall over and end up far from the
    // animated pose.
    w.mDoll->SetPose(Vector3(0, 0.5f, 0), Matrix3::FromAxisAngle(Vector3(0, 0, 1), 1.0f));
    for (int step = 0; step < 50; ++step)
        w.mWorld.Step(false);
    ExpectDisplayFollowsBodies(w, c.displaySkip);
    // The mixer evaluates the pose tree at the doll's mixer time. Every node must then hold its
    // set-up translation and an identity rotation, and kni_r its 60 degree bend, so the doll has
    // written nothing into the pose.
    w.mPose->GetMixer()->Evaluate(w.mDoll->GetMixerTime());
    for (const SkeletonNodeDef& def : TestSkeletonNodes()) {
        auto* bone = Du3::DynamicCast<Du3::Bone>(w.mPose->GetObjectByName(def.name));
        Matrix3 expected = std::strcmp(def.name, "kni_r") == 0 ? Matrix3::RotationX(60.0f * Math::DEG_TO_RAD)
                                                               : Matrix3::Identity();
        EXPECT_LT(MaxDifference(bone->GetPoseRotate(), expected), 1e-5f) << def.name;
        EXPECT_EQ(bone->GetPoseTranslate(), def.local) << def.name;
        // Local rotations are checked only with two trees, where the pose tree is separate from
        // the display the doll writes.
        if (!c.oneTree) {
            EXPECT_EQ(bone->GetLocalRotate(), Matrix3::Identity()) << def.name;
        }
    }
    Matrix3 rootPose;
    Vector3 rootTranslate;
    // bkn_c's world pose in the pose tree is root plus its local translation, (0, 0.95, 0), while
    // its display node must have moved more than 0.3 away.
    w.mDoll->GetPoseWorld(w.Bone("bkn_c")->mspNode, rootPose, rootTranslate);
    EXPECT_EQ(rootTranslate, Vector3(0, 0.95f, 0));
    EXPECT_GT((w.Bone("bkn_c")->mspDisplayNode->GetWorldTranslate() - rootTranslate).Length(), 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RagDollDisplayTest,
                         testing::Values(DisplayCase{"OneTree", true, nullptr},
                                         DisplayCase{"TwoTrees", false, nullptr},
                                         DisplayCase{"DisplayWithoutChest", false, "brs_c"}),
                         [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST(RagDollTest, DetachedBoneIsNeitherJointedNorWrittenUntilAttachedAgain)
{
    RagDollWorld w(true);
    RagDollBoneP2* ski = w.Bone("frs_r");
    Du3::Node* foot = Du3::DynamicCast<Du3::Node>(w.mPose->GetObjectByName("frs_r"));
    ASSERT_EQ(ski->mspAttachment->GetParent(), foot);
    // Detaching clears mAttached, turns off the link's main joint and unhooks the ski node from
    // the foot.
    w.mDoll->DetachBone(ski);
    EXPECT_FALSE(ski->mAttached);
    EXPECT_FALSE(ski->mpLink->mpJoint->mActive);
    EXPECT_EQ(ski->mspAttachment->GetParent(), nullptr);
    auto* controller = Du3::DynamicCast<Du3::MixerController>(foot->GetController(0));
    // The foot controller's rotation is recorded to show that a detached bone writes nothing back
    // over 30 steps.
    Matrix3 before = controller->GetRotation();
    w.mDoll->SetJointsRigid(true);
    // SetJointsRigid leaves the detached bone's joint out.
    EXPECT_FALSE(ski->mpLink->mpJoint->mRigid);
    w.mDoll->SetJointsRigid(false);
    for (int step = 0; step < 30; ++step)
        w.mWorld.Step(false);
    EXPECT_EQ(controller->GetRotation(), before);

    w.mDoll->AttachBone(ski);
    EXPECT_TRUE(ski->mAttached);
    EXPECT_TRUE(ski->mpLink->mpJoint->mActive);
    EXPECT_EQ(ski->mspAttachment->GetParent(), foot);
    w.mWorld.Step(false);
    // Once the bone is attached again, one step writes a new rotation to the foot's controller.
    EXPECT_NE(controller->GetRotation(), before);
}

TEST(RagDollTest, SetPoseLeavesEveryBodyAtRestAtTheGivenPose)
{
    RagDollWorld w(true);
    // Twenty steps first, so the bodies have momentum for SetPose to clear.
    for (int step = 0; step < 20; ++step)
        w.mWorld.Step(false);
    Matrix3 turn = Matrix3::FromAxisAngle(Vector3(0, 1, 0), 0.5f);
    w.mDoll->SetPose(Vector3(1, 2, 3), turn);
    for (const RagDollBoneP2* bone : w.mBones) {
        EXPECT_EQ(bone->mpBody->mMomentum, Vector3::Zero());
        EXPECT_EQ(bone->mpBody->mAngularMomentum, Vector3::Zero());
        // Exact equality is expected: position turn x mCentre + (1,2,3) and orientation turn x
        // mRotation, with zero linear and angular momentum.
        EXPECT_EQ(bone->mpBody->mPosition, turn * bone->mCentre + Vector3(1, 2, 3));
        EXPECT_EQ(bone->mpBody->mOrientation, turn * bone->mRotation);
    }
}

TEST(RagDollTest, TwoIdenticalWorldsStepBitIdentically)
{
    RagDollWorld a(true);
    RagDollWorld b(true);
    PlayKneeBend(a.mPose);
    PlayKneeBend(b.mPose);
    for (int step = 0; step < 300; ++step) {
        // Both worlds go limp at step 150, so the mode switch is covered too. The hashes must
        // match after each of the 300 steps.
        if (step == 150) {
            a.mDoll->SetLimp(true);
            b.mDoll->SetLimp(true);
        }
        a.mWorld.Step(false);
        b.mWorld.Step(false);
        ASSERT_EQ(HashDoll(a), HashDoll(b)) << step;
    }
}

TEST(RagDollTest, TheSameRunStartedAtAnotherRaceTimeGivesTheSameStates)
{
    RagDollWorld early(true);
    RagDollWorld late(true);
    // Only the start times differ; an offset of 1234.567 must not change any body state.
    early.mWorld.mStartTime = 0.0;
    late.mWorld.mStartTime = 1234.567;
    for (RagDollWorld* w : {&early, &late}) {
        // A start on the mixer clock's next evaluation, and one at a time of the clock.
        PlayKneeBend(w->mPose);
        // A second, non-looped animation turns slt_2_r from no rotation to -1 rad about z over
        // 0.5.
        auto* wave = new Du3::Animation;
        int track = wave->AddTrack("slt_2_r");
        wave->SetDuration(0.5f);
        Quaternion up = Quaternion::FromRotationMatrix(Matrix3::RotationZ(-1.0f));
        wave->AddKey(track, 0.0f, Quaternion(), Vector3(-0.2f, 0, 0));
        wave->AddKey(track, 0.5f, up, Vector3(-0.2f, 0, 0));
        Du3::Mixer* mixer = w->mPose->GetMixer();
        mixer->StartAnimation(mixer->RegisterAnimation(wave), false, 1.0f, 0.3, 1.0f, 0.1f);
    }
    for (int step = 0; step < 200; ++step) {
        early.mWorld.Step(false);
        late.mWorld.Step(false);
        ASSERT_EQ(HashDoll(early), HashDoll(late)) << step;
    }
    // 200 steps leave a mixer time of 199 x the float step length, converted to double, whatever
    // mStartTime is.
    EXPECT_DOUBLE_EQ(early.mDoll->GetMixerTime(), 199 * static_cast<double>(0.01f));
}

// A balance body fixed under the doll (group 3 bodies elsewhere do not matter): the skier's
// arrangement without its controller.
struct BalanceWorld : RagDollWorld {
    // No ground. The balance body is fixed or free as asked; it has mass 100, diagonal inertia 80,
    // no gravity and group 3, and is excluded from every doll body.
    explicit BalanceWorld(bool fixed) : RagDollWorld(true, false)
    {
        mBalanceBody = new RigidBodyP2(nullptr, Matrix3::Diagonal(80, 80, 80), 100.0f, Vector3(), Matrix3(), fixed);
        mBalanceBody->mGroup = 3;
        mBalanceBody->mNoGravity = true;
        mWorld.AddBody(mBalanceBody);
        // A second AddBodies call, because the balance body is added after the base constructor's
        // call.
        mWorld.AddBodies();
        // The manipulator ties the balance body to the doll through the frs_r, frs_l and bkn_c
        // bones.
        mBalance = new BalanceManipulatorP2(mBalanceBody, mWorld, Bone("frs_r"), Bone("frs_l"), Bone("bkn_c"));
        mWorld.AddManipulator(mBalance);
        mDoll->ExcludeBodyFromAll(mBalanceBody);
    }
    RigidBodyP2* mBalanceBody;
    BalanceManipulatorP2* mBalance;
};

TEST(BalanceManipulatorTest, IsSatisfiedAtTheSetUpPoseWithZeroStrengths)
{
    BalanceWorld w(true);
    const BalanceManipulatorP2& b = *w.mBalance;
    // At set-up there is no both-bodies mode, every limit is Math::MAX_REAL and every strength 0.
    // The two sides meet in world space, and anchor A sits 0.1 above the balance body's origin.
    EXPECT_FALSE(b.mBothBodies);
    for (float limit : b.mLimits)
        EXPECT_EQ(limit, Math::MAX_REAL);
    for (float strength : b.mStrengths)
        EXPECT_EQ(strength, 0.0f);
    EXPECT_LT((BodyPoint(*b.mpBodyA, b.mAnchorA) - BodyPoint(*b.mpBodyB, b.mAnchorB)).Length(), 1e-5f);
    EXPECT_LT(MaxDifference(b.mpBodyA->mOrientation * b.mFrameA, b.mpBodyB->mOrientation * b.mFrameB), 1e-5f);
    EXPECT_LT((b.mAnchorA - Vector3(0, 0.1f, 0)).Length(), 1e-5f);
    EXPECT_TRUE(b.mpLeftSkiJoint->mActive);
    EXPECT_TRUE(b.mpRightSkiJoint->mActive);
    // Both ski joints start active, with a first limit of 0.05 and an unbounded second one.
    EXPECT_FLOAT_EQ(b.mpLeftSkiJoint->mLimits[0], 0.05f);
    EXPECT_EQ(b.mpLeftSkiJoint->mLimits[1], Math::MAX_REAL);
}

TEST(BalanceManipulatorTest, SkiJointsHoldTheSkisAtTheirRetargetedAnchors)
{
    BalanceWorld w(true);
    RagDollBoneP2* left = w.Bone("frs_r");
    RagDollBoneP2* right = w.Bone("frs_l");
    // Only the ski joints hold the skis, and the left ski's node is tilted (which lifts both).
    w.mDoll->DetachBone(left);
    w.mDoll->DetachBone(right);
    auto* foot = Du3::DynamicCast<Du3::Bone>(left->mspNode.Get());
    // Tilting frs_r's pose by 0.5 rad about x is what moves the ski joints' anchors.
    foot->SetPose(Matrix3::RotationX(0.5f), foot->GetPoseTranslate());
    for (int step = 0; step < 200; ++step)
        w.mWorld.Step(false);
    Matrix3 footRotate;
    Vector3 leftNode, rightNode;
    w.mDoll->GetPoseWorld(left->mspNode, footRotate, leftNode);
    w.mDoll->GetPoseWorld(right->mspNode, footRotate, rightNode);
    // Expected anchor height: |0.04 x R[1][2]| - 0.01 with R = RotationX(0.5). Each anchor keeps
    // its foot node's x and z.
    float h = std::fabs(0.04f * Matrix3::RotationX(0.5f)[1][2]) - 0.01f;
    EXPECT_EQ(w.mBalance->mpLeftSkiJoint->mAnchorA, Vector3(leftNode.x, h, leftNode.z));
    EXPECT_EQ(w.mBalance->mpRightSkiJoint->mAnchorA, Vector3(rightNode.x, h, rightNode.z));
    // After 200 steps each ski body sits within 0.02 of its anchor.
    EXPECT_LT((left->mpBody->mPosition - Vector3(leftNode.x, h, leftNode.z)).Length(), 0.02f);
    EXPECT_LT((right->mpBody->mPosition - Vector3(rightNode.x, h, rightNode.z)).Length(), 0.02f);
    // The left ski turned with its node.
    Matrix3 expected = footRotate * left->mNodeToBody.Transpose();
    w.mDoll->GetPoseWorld(left->mspNode, footRotate, leftNode);
    expected = footRotate * left->mNodeToBody.Transpose();
    EXPECT_LT(MaxDifference(left->mpBody->mOrientation, expected), 0.05f);

    // Removed, the skis fall away.
    w.mBalance->RemoveSkiJoints();
    // RemoveSkiJoints turns both ski joints off.
    EXPECT_FALSE(w.mBalance->mpLeftSkiJoint->mActive);
    EXPECT_FALSE(w.mBalance->mpRightSkiJoint->mActive);
    for (int step = 0; step < 60; ++step)
        w.mWorld.Step(false);
    // No ground, so the freed skis fall below -1 within 60 steps.
    EXPECT_LT(left->mpBody->mPosition.y, -1.0f);
    EXPECT_LT(right->mpBody->mPosition.y, -1.0f);
}

TEST(BalanceManipulatorTest, RigidModeLocksTheTorsoToTheBalanceBody)
{
    // A free balance body with momentum (200,0,0) and angular momentum (0,40,0). Rigid mode must
    // keep the torso and balance frames within 1e-3 of each other at every step, while the balance
    // body's momenta stay exactly as set.
    BalanceWorld w(false);
    w.mBalance->mRigid = true;
    w.mBalance->RemoveSkiJoints();
    RigidBodyP2* balance = w.mBalanceBody;
    balance->mMomentum = Vector3(200.0f, 0, 0);
    balance->mAngularMomentum = Vector3(0, 40.0f, 0);
    Vector3 momentum = balance->mMomentum;
    Vector3 angular = balance->mAngularMomentum;
    for (int step = 0; step < 20; ++step) {
        w.mWorld.Step(false);
        const BalanceManipulatorP2& b = *w.mBalance;
        // The same torso point and axes as the balance body's (up to the final move's rotation).
        EXPECT_LT((BodyPoint(*b.mpBodyA, b.mAnchorA) - BodyPoint(*b.mpBodyB, b.mAnchorB)).Length(), 1e-3f);
        EXPECT_LT(MaxDifference(b.mpBodyA->mOrientation * b.mFrameA, b.mpBodyB->mOrientation * b.mFrameB), 1e-3f);
    }
    // Only the torso is pushed.
    EXPECT_EQ(balance->mMomentum, momentum);
    EXPECT_EQ(balance->mAngularMomentum, angular);
}

}  // namespace
