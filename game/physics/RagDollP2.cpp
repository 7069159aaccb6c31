/*
 * Builds a physics rag doll from an animated pose skeleton and drives a display skeleton from it.
 * AddBone must be called for every bone before LinkBones, which finds each bone's parent among the
 * added bones and creates the joints between their bodies. Each world step, BeginStep evaluates
 * the mixer and re-aims the attached bones' joints at the animated pose. EndStep then walks the
 * bones from the root and writes the bodies' orientations into the display nodes. SetLimp swaps
 * each body's inertia and, where a bone has a swing limit, trades its driving joint for the limit
 * joint.
 */
#include "game/physics/RagDollP2.h"

#include "game/physics/PhysicsLog.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"
#include "runtime/Log.h"

namespace {

// The bone's orientation from its direction: the bone runs along the body's y axis. A direction
// along the preferred reference axis gives no cross product; the other reference axis is taken
// then, and the identity when the bone has no length.
Matrix3 BoneFrame(const Vector3& start, const Vector3& end)
{
    // Example: start (0,0,0), end (0,2,0) gives y = (0,1,0); y.Dot(unitZ) 0 is not below
    // y.Dot(unitX) 0, so fromZ runs: x = y×Z = (1,0,0), z = x×y = (0,0,1), the identity.
    Vector3 y = end - start;
    if (y.Normalize() == 0.0f)
        return Matrix3::Identity();
    const Vector3 unitX(1, 0, 0);
    const Vector3 unitZ(0, 0, 1);
    // Both builders produce a right-handed orthonormal frame with y as its second column; each
    // fails only when y is parallel to its reference axis.
    auto fromX = [&](Vector3& x, Vector3& z) {
        z = unitX.Cross(y);
        if (z.Normalize() == 0.0f)
            return false;
        x = y.Cross(z).Normalized();
        return true;
    };
    auto fromZ = [&](Vector3& x, Vector3& z) {
        x = y.Cross(unitZ);
        if (x.Normalize() == 0.0f)
            return false;
        z = x.Cross(y).Normalized();
        return true;
    };
    Vector3 x, z;
    bool preferX = y.Dot(unitZ) < y.Dot(unitX);
    bool made = preferX ? (fromX(x, z) || fromZ(x, z)) : (fromZ(x, z) || fromX(x, z));
    return made ? Matrix3::FromColumns(x, y, z) : Matrix3::Identity();
}

// The skeleton's node of that name, when the first object of that name is a node.
Du3::Node* FindNode(Du3::Node* skeleton, const char* name)
{
    // Null for a null skeleton or when the named object is not a node.
    return skeleton ? Du3::DynamicCast<Du3::Node>(skeleton->GetObjectByName(String(name))) : nullptr;
}

}  // namespace

RagDollP2::RagDollP2(SystemP2& world, Du3::Node* poseSkeleton, Du3::Node* displaySkeleton)
    : mWorld(world), mspDisplaySkeleton(displaySkeleton), mspPoseSkeleton(poseSkeleton)
{
}

// Only the bone and link records are deleted here; the bodies and joints were given to the world
// with AddBody and AddManipulator and are left to it.
RagDollP2::~RagDollP2()
{
    for (RagDollBoneP2* bone : mBones)
        delete bone;
    for (RagDollLinkP2* link : mLinks)
        delete link;
}

void RagDollP2::GetPoseWorld(const Du3::Spatial* node, Matrix3& rotate, Vector3& translate) const
{
    const auto* bone = Du3::DynamicCast<Du3::Bone>(node);
    const Matrix3& localRotate = bone ? bone->GetPoseRotate() : node->GetLocalRotate();
    const Vector3& localTranslate = bone ? bone->GetPoseTranslate() : node->GetLocalTranslate();
    const Du3::Spatial* parent = node->GetParent();
    // The recursion stops at the pose skeleton's root, so its own local pose counts as its world
    // pose and results stay in pose skeleton space even if the skeleton hangs below other nodes.
    if (node == mspPoseSkeleton.Get() || !parent) {
        rotate = localRotate;
        translate = localTranslate;
        return;
    }
    Matrix3 parentRotate;
    Vector3 parentTranslate;
    GetPoseWorld(parent, parentRotate, parentTranslate);
    // The same products in the same order as the mixer's propagation.
    rotate = parentRotate * localRotate;
    translate = parentRotate * localTranslate + parentTranslate;
}

RagDollBoneP2* RagDollP2::AddBone(const char* endNodeName, const RagDollBoneSpecP2& spec)
{
    // Both names are looked up in the pose skeleton; a missing node fails the whole bone before
    // any body is created, so nothing is left half built.
    Du3::Node* node = FindNode(mspPoseSkeleton, spec.nodeName.c_str());
    if (!node) {
        LogError(PhysicsLog(), "rag doll: bone node %s not found", spec.nodeName.c_str());
        return nullptr;
    }
    Du3::Node* endNode = nullptr;
    if (endNodeName) {
        endNode = FindNode(mspPoseSkeleton, endNodeName);
        if (!endNode) {
            LogError(PhysicsLog(), "rag doll: end node %s of bone %s not found", endNodeName, spec.nodeName.c_str());
            return nullptr;
        }
    }
    Matrix3 nodeRotation;
    Vector3 start;
    GetPoseWorld(node, nodeRotation, start);
    // Without an end node the bone has no length: the centre is the node itself and the
    // orientation the identity.
    Vector3 end = start;
    if (endNode) {
        Matrix3 endRotation;
        GetPoseWorld(endNode, endRotation, end);
    }
    // Example: start (0,0,0), end (0,2,0), offset (0,0.1,0): centre (0,1,0), BoneFrame gives the
    // identity, so the body's centre ends at (0,1.1,0).
    Vector3 centre = (start + end) * 0.5f;
    Matrix3 orientation = endNode ? BoneFrame(start, end) : Matrix3::Identity();
    if (!(spec.orientation == Matrix3::Zero()))
        orientation = spec.orientation;
    centre += orientation * spec.offset;

    // The body starts with the racing inertia; SetLimp switches it later.
    auto* body = new RigidBodyP2(spec.shape, spec.inertiaRacing, spec.mass, centre, orientation, false);
    body->mSlideFriction = spec.slideFriction;
    body->mStickSpeed = spec.stickSpeed;
    body->mNeverSleeps = true;
    mWorld.AddBody(body);

    auto* bone = new RagDollBoneP2;
    bone->mspNode = node;
    bone->mspEndNode = endNode;
    bone->mspDisplayNode = FindNode(mspDisplaySkeleton, spec.nodeName.c_str());
    bone->mpBody = body;
    bone->mStart = start;
    bone->mCentre = centre;
    bone->mRotation = orientation;
    bone->mNodeRotation = nodeRotation;
    // The node's position and rotation expressed in the body's frame; LinkBones, BeginStep and
    // WriteDisplay rebuild node poses from the body through these two.
    bone->mStartInBody = orientation.Transpose() * (start - centre);
    bone->mNodeToBody = orientation.Transpose() * nodeRotation;
    bone->mInertiaRacing = spec.inertiaRacing;
    bone->mInertiaLimp = spec.inertiaLimp;
    for (int i = 0; i < 3; ++i) {
        bone->mJointLimits[i] = spec.jointLimits[i];
        bone->mJointStrengths[i] = spec.jointStrengths[i];
    }
    bone->mJointDamping = spec.jointDamping;
    bone->mpDoll = this;
    mBones.push_back(bone);
    return bone;
}

void RagDollP2::LinkBones()
{
    for (RagDollBoneP2* bone : mBones) {
        bone->mpParent = nullptr;
        // The parent is the nearest ancestor node that belongs to another bone, so plain nodes
        // between two bones are skipped.
        for (const Du3::Spatial* up = bone->mspNode->GetParent(); up && !bone->mpParent; up = up->GetParent()) {
            for (RagDollBoneP2* other : mBones) {
                if (other != bone && other->mspNode.Get() == up) {
                    bone->mpParent = other;
                    break;
                }
            }
        }
        // The first parentless bone in AddBone order becomes the root; a root set earlier is kept.
        if (bone->mpParent)
            bone->mpParent->mChildren.push_back(bone);
        else if (!mpRootBone)
            mpRootBone = bone;
    }

    for (RagDollBoneP2* bone : mBones) {
        RagDollBoneP2* parent = bone->mpParent;
        if (!parent)
            continue;
        // Parent and child bodies overlap at the joint, so their collisions are turned off.
        RigidBodyP2::ExcludeCollision(bone->mpBody, parent->mpBody);

        auto* link = new RagDollLinkP2;
        link->mpParentBone = parent;
        link->mpChildBone = bone;
        for (int i = 0; i < 3; ++i) {
            link->mStrengths[i] = bone->mJointStrengths[i];
            link->mLimits[i] = bone->mJointLimits[i];
        }
        Matrix3 parentNodeInverse = parent->mNodeRotation.Transpose();
        // The child node's set-up pose relative to the parent node; BeginStep overwrites both with
        // the animated relative pose.
        link->mChildInParentPosition = parentNodeInverse * (bone->mStart - parent->mStart);
        link->mChildInParentRotation = parentNodeInverse * bone->mNodeRotation;

        auto* joint = new JointConstraintP2(parent->mpBody, bone->mpBody, bone->mJointLimits[0],
                                            bone->mJointLimits[1], bone->mJointLimits[2], bone->mJointStrengths[0],
                                            bone->mJointStrengths[1], bone->mJointStrengths[2], bone->mBothBodies);
        // AnchorA is the child's node position carried into the parent body's frame; anchorB is
        // the same world point in the child body's frame, so at set-up the two anchors coincide.
        joint->mAnchorA = parent->mStartInBody + parent->mNodeToBody * link->mChildInParentPosition;
        Vector3 anchorWorld = parent->mCentre + parent->mRotation * joint->mAnchorA;
        joint->mAnchorB = bone->mRotation.Transpose() * (anchorWorld - bone->mCentre);
        // FrameA is the child node's rotation in the parent body's frame and frameB the same
        // rotation in the child body's frame, so the set-up pose satisfies the joint.
        joint->mFrameA = parent->mNodeToBody * link->mChildInParentRotation;
        joint->mFrameB = bone->mRotation.Transpose() * parent->mRotation * joint->mFrameA;
        joint->mAngularDamping = bone->mJointDamping;
        mWorld.AddManipulator(joint);
        link->mpJoint = joint;

        if (bone->mHasSwingLimit) {
            // Builds a frame whose first column is the limit axis: r is whichever of y or x the
            // axis leans less towards, and l and s complete it.
            Vector3 a = bone->mLimitAxis;
            Vector3 r = a.y < a.x ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
            Vector3 l = r.Cross(a).Normalized();
            Vector3 s = a.Cross(l);
            Matrix3 m = Matrix3::FromColumns(a, l, s);
            // t turns the frame about the limit axis to the middle of the twist range; with the
            // defaults 90 and -90 the middle is 0 and t equals m.
            Matrix3 t = m * Matrix3::RotationX((bone->mTwistMin + bone->mTwistMax) * 0.5f * Math::DEG_TO_RAD);
            // Limits are sines of half-angles: the default swing of 10 degrees gives sin 5°, about
            // 0.087, and the twist range of 180 degrees gives sin 90° = 1.
            float swingLimit = Math::Sin(bone->mSwingAngle * 0.5f * Math::DEG_TO_RAD);
            float twistLimit = Math::Sin(Math::FAbs(bone->mTwistMax - bone->mTwistMin) * 0.5f * Math::DEG_TO_RAD);
            auto* limit = new JointConstraintP2(parent->mpBody, bone->mpBody, joint->mAnchorA, joint->mAnchorB,
                                                parent->mRotation.Transpose() * t, bone->mRotation.Transpose() * m,
                                                swingLimit, twistLimit, Math::MAX_REAL, bone->mLimitStrengths[1],
                                                bone->mLimitStrengths[0], 0.0f);
            limit->mAngularDamping = bone->mLimitDamping;
            mWorld.AddManipulator(limit);
            // The limit joint stays inactive until SetLimp(true) swaps it in for the driving
            // joint.
            mWorld.DeactivateManipulator(limit);
            link->mpLimitJoint = limit;
        }
        bone->mpLink = link;
        mLinks.push_back(link);
    }
}

void RagDollP2::ExcludeBodyFromAll(RigidBodyP2* body)
{
    for (RagDollBoneP2* bone : mBones)
        RigidBodyP2::ExcludeCollision(body, bone->mpBody);
}

void RagDollP2::SetLimp(bool limp)
{
    mLimp = limp;
    // Every body swaps its inertia, but joints are swapped only on links whose child has a swing
    // limit; the other joints stay as they are.
    for (RagDollBoneP2* bone : mBones)
        bone->mpBody->SetBodyInertia(limp ? bone->mInertiaLimp : bone->mInertiaRacing);
    for (RagDollLinkP2* link : mLinks) {
        if (!link->mpChildBone->mHasSwingLimit || !link->mpLimitJoint)
            continue;
        if (limp) {
            mWorld.DeactivateManipulator(link->mpJoint);
            mWorld.ActivateManipulator(link->mpLimitJoint);
        } else {
            mWorld.ActivateManipulator(link->mpJoint);
            mWorld.DeactivateManipulator(link->mpLimitJoint);
        }
    }
}

void RagDollP2::SetPose(const Vector3& position, const Matrix3& rotation)
{
    for (RagDollBoneP2* bone : mBones) {
        RigidBodyP2& body = *bone->mpBody;
        // Each body keeps its set-up placement relative to the others, turned by rotation and
        // moved by position; momenta are cleared so the doll starts at rest.
        body.mPosition = rotation * bone->mCentre + position;
        body.mOrientation = rotation * bone->mRotation;
        body.mMomentum = Vector3::Zero();
        body.mAngularMomentum = Vector3::Zero();
    }
}

void RagDollP2::AddAcceleration(const Vector3& acceleration)
{
    for (RagDollBoneP2* bone : mBones)
        bone->mpBody->mForce += acceleration * bone->mpBody->mMass;
}

void RagDollP2::SetJointsRigid(bool rigid)
{
    for (RagDollLinkP2* link : mLinks) {
        // Only joints of attached children change; a detached bone's joint keeps its flag.
        if (link->mpChildBone->mAttached)
            link->mpJoint->mRigid = rigid;
    }
}

void RagDollP2::SnapToParents(RagDollBoneP2* bone)
{
    if (!bone)
        return;
    // Parents are handled before their children, so each child's joint is locked after its
    // parent's.
    if (bone->mpParent && bone->mpLink)
        bone->mpLink->mpJoint->LockToA();
    for (RagDollBoneP2* child : bone->mChildren)
        SnapToParents(child);
}

void RagDollP2::AttachBone(RagDollBoneP2* bone)
{
    // Needs an attachment object and the node to hang it on; an already attached bone is left
    // alone.
    if (!bone || !bone->mspAttachment || !bone->mspAttachmentParent || bone->mAttached)
        return;
    // The attachment's world transform and bound are marked stale so the next scene update
    // recomputes them under the new parent.
    bone->mspAttachment->SetWorldIsCurrent(false);
    bone->mspAttachment->SetWorldBoundIsCurrent(false);
    bone->mspAttachmentParent->AttachChild(bone->mspAttachment);
    bone->mAttached = true;
    if (bone->mpLink)
        mWorld.ActivateManipulator(bone->mpLink->mpJoint);
}

void RagDollP2::DetachBone(RagDollBoneP2* bone)
{
    if (!bone || !bone->mAttached)
        return;
    // The attachment is removed from whatever parent it has now, which need not be
    // mspAttachmentParent.
    if (bone->mspAttachment && bone->mspAttachment->GetParent())
        bone->mspAttachment->GetParent()->DetachChild(bone->mspAttachment);
    bone->mAttached = false;
    // With its joint inactive the bone's body moves free of its parent.
    if (bone->mpLink)
        mWorld.DeactivateManipulator(bone->mpLink->mpJoint);
}

void RagDollP2::BeginStep()
{
    // The count of the step being run: the same for the settling steps that follow it.
    mMixerTime = MixerTimeP2(mWorld.mStepCount, mWorld.mDt);
    // A limp doll neither evaluates the mixer nor re-aims its joints; only the clock is kept.
    if (mLimp)
        return;
    // The mixer is taken from the pose skeleton's root, and only when that root is a bone.
    auto* root = Du3::DynamicCast<Du3::Bone>(mspPoseSkeleton.Get());
    if (Du3::Mixer* mixer = root ? root->GetMixer() : nullptr)
        mixer->Evaluate(mMixerTime);

    for (RagDollLinkP2* link : mLinks) {
        RagDollBoneP2* child = link->mpChildBone;
        if (!child->mAttached)
            continue;
        RagDollBoneP2* parent = link->mpParentBone;
        Matrix3 parentRotate, childRotate;
        Vector3 parentTranslate, childTranslate;
        GetPoseWorld(parent->mspNode, parentRotate, parentTranslate);
        GetPoseWorld(child->mspNode, childRotate, childTranslate);
        Matrix3 parentInverse = parentRotate.Transpose();
        link->mChildInParentRotation = parentInverse * childRotate;
        link->mChildInParentPosition = parentInverse * (childTranslate - parentTranslate);
        // Only the parent side is re-aimed: anchorB and frameB keep their set-up values, so the
        // joint pulls the child body toward the animated pose relative to its parent.
        link->mpJoint->mAnchorA = parent->mStartInBody + parent->mNodeToBody * link->mChildInParentPosition;
        link->mpJoint->mFrameA = parent->mNodeToBody * link->mChildInParentRotation;
    }
}

void RagDollP2::WriteDisplay(RagDollBoneP2* bone, Du3::Node* baseNode, const Matrix3& baseRotation)
{
    Du3::Node* display = bone->mspDisplayNode;
    const RigidBodyP2& body = *bone->mpBody;
    Du3::Node* childBase = baseNode;
    Matrix3 childBaseRotation = baseRotation;
    // A bone without a display node writes nothing and passes its own base on to its children.
    if (display) {
        Matrix3 w = baseRotation;
        if (bone != mpRootBone) {
            // The display nodes between the parent's and this one, bottom up.
            Matrix3 between;
            const Du3::Node* up = display->GetParent();
            // With a null base node the walk always runs to the display root, which is the
            // expected path and is not warned about.
            while (up && up != baseNode) {
                between = up->GetLocalRotate() * between;
                up = up->GetParent();
            }
            if (up) {
                w = baseRotation * between;
            } else {
                // Not below the parent's node: the walk stopped at the display root.
                w = between;
                // Warns once per doll, and only when there was a parent display node to reach.
                if (baseNode && !mDisplayWalkLogged) {
                    LogWarning(PhysicsLog(), "rag doll: display node %s is not below its parent bone's node",
                               display->GetName().c_str());
                    mDisplayWalkLogged = true;
                }
            }
        }
        // The local rotation that gives the display node the world rotation body orientation ×
        // mNodeToBody under a parent whose world rotation is w.
        Matrix3 local = w.Transpose() * body.mOrientation * bone->mNodeToBody;
        auto* displayBone = Du3::DynamicCast<Du3::Bone>(display);
        auto* controller = displayBone ? Du3::DynamicCast<Du3::MixerController>(display->GetController(0)) : nullptr;
        if (bone == mpRootBone) {
            // The node's world position rebuilt from the body: its offset in the body's frame,
            // turned and moved with the body.
            Vector3 translation = body.mOrientation * bone->mStartInBody + body.mPosition;
            if (controller)
                controller->setTranslation(translation);
            else
                display->SetLocalTranslate(translation);
        }
        // A detached bone's display rotation is not written, but its computed rotation still forms
        // its children's base.
        if (bone->mAttached) {
            if (controller) {
                // The controller writes its translation too: a bone other than the root keeps its
                // animated offset from its parent.
                if (bone != mpRootBone)
                    controller->setTranslation(displayBone->GetPoseTranslate());
                controller->setRotation(local);
                controller->SetOverride(true);
            } else {
                display->SetLocalRotate(local);
            }
        }
        childBase = display;
        // The children's base rotation is this node's world rotation as computed here, not as read
        // back from the scene.
        childBaseRotation = w * local;
    }
    for (RagDollBoneP2* child : bone->mChildren)
        WriteDisplay(child, childBase, childBaseRotation);
}

void RagDollP2::EndStep()
{
    // Needs LinkBones to have set a root and a display skeleton to write to.
    if (!mpRootBone || !mspDisplaySkeleton)
        return;
    WriteDisplay(mpRootBone, nullptr, Matrix3::Identity());
    // The update runs at the mixer clock so controllers and world transforms match the step just
    // solved.
    mspDisplaySkeleton->UpdateGS(mMixerTime);
}
