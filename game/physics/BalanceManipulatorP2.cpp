/*
 * Builds and re-targets the balance joint that ties the skier's torso to the sliding balance body,
 * plus one ski joint per side. The constructor sets the joint's bodies and unlimited limits,
 * computes the B side from the torso bone's pose and then the A side, so the joint starts
 * satisfied. It then registers the two ski joints with the world. Each PrepareStep re-reads the
 * animated bone poses, moves the ski anchors and the torso target, and only then runs the base
 * joint's step preparation.
 */
#include "game/physics/BalanceManipulatorP2.h"

#include "game/physics/RagDollP2.h"
#include "game/physics/SystemP2.h"

namespace {

void GetPartPose(const RagDollBoneP2* part, Matrix3& rotate, Vector3& translate)
{
    part->mpDoll->GetPoseWorld(part->mspNode, rotate, translate);
}

}  // namespace

BalanceManipulatorP2::BalanceManipulatorP2(RigidBodyP2* balanceBody, SystemP2& world, RagDollBoneP2* leftPart,
                                           RagDollBoneP2* rightPart, RagDollBoneP2* torsoPart)
    : mpLeftPart(leftPart), mpRightPart(rightPart), mpTorsoPart(torsoPart), mpBalanceBody(balanceBody),
      mWorld(world)
{
    mpBodyA = balanceBody;
    mpBodyB = torsoPart->mpBody;
    mBothBodies = false;
    for (float& limit : mLimits)
        limit = Math::MAX_REAL;

    // The B side must be set before SatisfyAt, which reads mAnchorB and mFrameB to derive the A
    // side.
    TargetTorso(0.1f);
    SatisfyAt(mpTorsoPart->mCentre, mpTorsoPart->mRotation);

    for (int side = 0; side < 2; ++side) {
        RagDollBoneP2* part = side == 0 ? leftPart : rightPart;
        auto* joint = new JointConstraintP2(balanceBody, part->mpBody, 0, 0, 0, 0, 0, 0, false);
        joint->mLimits[0] = 0.05f;
        joint->mLimits[1] = Math::MAX_REAL;
        joint->mLimits[2] = 0.01f;
        joint->mLimits[3] = 0.01f;
        Matrix3 rotate;
        // The A anchor takes the ski bone's set-up translation. The rotation is discarded, since
        // PrepareStep sets both frames before every step.
        GetPartPose(part, rotate, joint->mAnchorA);
        world.AddManipulator(joint);
        (side == 0 ? mpLeftSkiJoint : mpRightSkiJoint) = joint;
    }
}

void BalanceManipulatorP2::SatisfyAt(const Vector3& torsoPosition, const Matrix3& torsoOrientation)
{
    Vector3 p = torsoPosition + torsoOrientation * mAnchorB;
    Matrix3 balanceInverse = mpBalanceBody->mOrientation.Transpose();
    mAnchorA = balanceInverse * (p - mpBalanceBody->mPosition);
    mFrameA = balanceInverse * torsoOrientation * mFrameB;
}

void BalanceManipulatorP2::ResetToBody()
{
    SatisfyAt(mpTorsoPart->mpBody->mPosition, mpTorsoPart->mpBody->mOrientation);
}

void BalanceManipulatorP2::TargetTorso(float pointHeight)
{
    Matrix3 rotate;
    Vector3 translate;
    GetPartPose(mpTorsoPart, rotate, translate);
    Matrix3 inverse = rotate.Transpose();
    mFrameB = mpTorsoPart->mNodeToBody * inverse;
    mAnchorB = mpTorsoPart->mStartInBody +
               mpTorsoPart->mNodeToBody * (inverse * (Vector3(0.0f, pointHeight, 0.0f) - translate));
}

void BalanceManipulatorP2::PrepareStep(SystemP2& world)
{
    Matrix3 leftRotate, rightRotate;
    Vector3 leftTranslate, rightTranslate;
    GetPartPose(mpLeftPart, leftRotate, leftTranslate);
    GetPartPose(mpRightPart, rightRotate, rightTranslate);
    // Both skis take the height from the left ski's tilt.
    float lift = Math::FAbs(0.04f * leftRotate[1][2]);
    // For example, a tilt entry of 0.5 gives lift 0.02 and an anchor height of 0.01; with no tilt,
    // both skis sit at -0.01.
    float h = lift - 0.01f;

    mpLeftSkiJoint->mAnchorA = Vector3(leftTranslate.x, h, leftTranslate.z);
    mpLeftSkiJoint->mFrameA = leftRotate * mpLeftPart->mNodeToBody.Transpose();
    mpLeftSkiJoint->mAnchorB = Vector3::Zero();
    mpLeftSkiJoint->mFrameB = Matrix3::Identity();
    mpRightSkiJoint->mAnchorA = Vector3(rightTranslate.x, h, rightTranslate.z);
    mpRightSkiJoint->mFrameA = rightRotate * mpRightPart->mNodeToBody.Transpose();

    // The torso target is raised together with the skis, 0.1 above the lift. This must happen
    // before the base prepares the step with the anchors.
    TargetTorso(lift + 0.1f);
    JointConstraintP2::PrepareStep(world);
}

void BalanceManipulatorP2::RemoveSkiJoints()
{
    mWorld.DeactivateManipulator(mpLeftSkiJoint);
    mWorld.DeactivateManipulator(mpRightSkiJoint);
}
