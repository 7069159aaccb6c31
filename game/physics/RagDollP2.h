#pragma once

#include "game/physics/JointConstraintP2.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <vector>

class GeometricShapeP2;
class RagDollP2;
class SystemP2;
struct RagDollLinkP2;

// The mixer clock: the time at which everything that animates a physics-driven skeleton
// evaluates its mixer and starts its animations. It is the run's elapsed steps times the step
// length, never the absolute race time or a frame time, so that the same step of a run sees the
// same pose however the run was started and however the frames were sliced.
inline double MixerTimeP2(unsigned stepCount, float dt)
{
    return static_cast<double>(dt) * static_cast<double>(stepCount);
}

// What AddBone builds a bone from.
struct RagDollBoneSpecP2 {
    RagDollP2* doll = nullptr;
    // The bone's node in the pose skeleton.
    String nodeName;
    // Moves the body's centre, in the bone's orientation.
    Vector3 offset;
    float mass = 1.0f;
    Matrix3 inertiaRacing;
    Matrix3 inertiaLimp;
    // Not owned (the collision set owns it).
    GeometricShapeP2* shape = nullptr;
    float slideFriction = 0.0f;
    float stickSpeed = 0.0f;
    float jointLimits[3] = {0.01f, 0.01f, 0.01f};
    float jointStrengths[3] = {0.0f, 0.0f, 0.0f};
    float jointDamping = 0.2f;
    // Used instead of the orientation from the bone's direction unless it is the zero matrix.
    Matrix3 orientation = Matrix3::Zero();
};

// One bone of a rag doll: its body, its nodes in both skeletons and its set-up relation to them.
struct RagDollBoneP2 {
    // An object hanging on the skeleton while the bone is attached, and the node it hangs on.
    Du3::Pointer<Du3::Spatial> mspAttachment;
    Du3::Pointer<Du3::Node> mspAttachmentParent;
    Du3::Pointer<Du3::Node> mspNode;
    Du3::Pointer<Du3::Node> mspEndNode;
    // Null when the display skeleton has no node of that name.
    Du3::Pointer<Du3::Node> mspDisplayNode;
    RigidBodyP2* mpBody = nullptr;
    // Set-up values: the node's world position, the body's centre and orientation, the node's
    // world rotation (pose skeleton space).
    Vector3 mStart;
    Vector3 mCentre;
    Matrix3 mRotation;
    Matrix3 mNodeRotation;
    Vector3 mStartInBody;
    // transpose(rotation) x nodeRotation.
    Matrix3 mNodeToBody;
    Matrix3 mInertiaRacing;
    Matrix3 mInertiaLimp;
    float mJointLimits[3] = {0.01f, 0.01f, 0.01f};
    float mJointStrengths[3] = {0.0f, 0.0f, 0.0f};
    bool mBothBodies = true;
    float mJointDamping = 0.2f;
    RagDollBoneP2* mpParent = nullptr;
    RagDollLinkP2* mpLink = nullptr;
    std::vector<RagDollBoneP2*> mChildren;
    bool mAttached = true;
    // Swing-and-twist limit, used from LinkBones on; angles in degrees.
    bool mHasSwingLimit = false;
    Vector3 mLimitAxis = Vector3::UnitX();
    float mLimitStrengths[2] = {0.0f, 0.0f};
    float mTwistMax = 90.0f;
    float mTwistMin = -90.0f;
    float mSwingAngle = 10.0f;
    float mLimitDamping = 0.0f;
    RagDollP2* mpDoll = nullptr;
};

// The joints between a bone and its parent.
struct RagDollLinkP2 {
    // Null when the child has no swing limit. Both joints belong to the world.
    JointConstraintP2* mpLimitJoint = nullptr;
    JointConstraintP2* mpJoint = nullptr;
    RagDollBoneP2* mpParentBone = nullptr;
    RagDollBoneP2* mpChildBone = nullptr;
    float mStrengths[3] = {0.0f, 0.0f, 0.0f};
    float mLimits[3] = {0.0f, 0.0f, 0.0f};
    // The child node in the parent node's coordinates (last re-targeting).
    Vector3 mChildInParentPosition;
    Matrix3 mChildInParentRotation;
};

// A skeleton turned into physics: one body per bone, a joint per parent-child pair and an
// optional swing-and-twist limit joint. While not limp the animated (pose) skeleton drives the
// joints every step; after every step the bodies' poses go into the display skeleton. The two
// skeletons may be one tree: the pose is read from the bones' animated pose (Du3::Bone), the
// display is written through the bones' mixer controllers, so neither feeds the other.
class RagDollP2 : public ManipulatorP2 {
public:
    // Neither skeleton may be null; both are held by reference. The creator adds the doll to the
    // world with AddManipulator.
    RagDollP2(SystemP2& world, Du3::Node* poseSkeleton, Du3::Node* displaySkeleton);
    ~RagDollP2() override;

    // Builds the bone's body (appended to the world's bodies) from the pose skeleton's current
    // pose. Null, with a logged error, when the bone node or the named end node is missing; the
    // caller can then refuse to build the physics of that skeleton.
    RagDollBoneP2* AddBone(const char* endNodeName, const RagDollBoneSpecP2& spec);
    // Finds parents and the root, keeps each body from colliding with its parent's, and creates
    // the joints (added to the world, active; limit joints inactive).
    void LinkBones();
    void ExcludeBodyFromAll(RigidBodyP2* body);

    void SetLimp(bool limp);
    bool IsLimp() const { return mLimp; }
    // Every body at rotation x its set-up pose + position, at rest.
    void SetPose(const Vector3& position, const Matrix3& rotation);
    void AddAcceleration(const Vector3& acceleration);
    void SetJointsRigid(bool rigid);
    void SnapToParents(RagDollBoneP2* bone);
    void AttachBone(RagDollBoneP2* bone);
    void DetachBone(RagDollBoneP2* bone);

    // The pose-skeleton-space pose of a node below (or at) the pose skeleton's root: the root at
    // its own animated pose, then down through the bones' animated poses and the plain nodes'
    // local transformations (scale unused).
    void GetPoseWorld(const Du3::Spatial* node, Matrix3& rotate, Vector3& translate) const;

    // Evaluates the mixer at the mixer clock and re-targets the attached bones' joints.
    void BeginStep() override;
    void PrepareStep(SystemP2& /*world*/) override {}
    void PrepareSolve(SystemP2& /*world*/) override {}
    // Writes the bodies' poses into the display skeleton and updates it at the mixer clock.
    void EndStep() override;
    bool AreBodiesResting() override { return false; }
    bool IsActive() override { return true; }

    const std::vector<RagDollBoneP2*>& GetBones() const { return mBones; }
    const std::vector<RagDollLinkP2*>& GetLinks() const { return mLinks; }
    RagDollBoneP2* GetRootBone() const { return mpRootBone; }
    // The mixer time of the step being run (or the last one).
    double GetMixerTime() const { return mMixerTime; }

private:
    void WriteDisplay(RagDollBoneP2* bone, Du3::Node* baseNode, const Matrix3& baseRotation);

    bool mLimp = false;
    RagDollBoneP2* mpRootBone = nullptr;
    std::vector<RagDollBoneP2*> mBones;
    std::vector<RagDollLinkP2*> mLinks;
    SystemP2& mWorld;
    Du3::Pointer<Du3::Node> mspDisplaySkeleton;
    Du3::Pointer<Du3::Node> mspPoseSkeleton;
    double mMixerTime = 0.0;
    bool mDisplayWalkLogged = false;
};
