#pragma once

#include "game/physics/ManipulatorP2.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/utility/Random.h"

#include <cstdint>
#include <memory>

class BalanceManipulatorP2;
class HeightMapP2;
class PlayerData;
class RagDollP2;
class RigidBodyP2;
class SceneRigidBodyP2;
class SpatialTransformSinkP2;
class SystemP2;
struct RagDollBoneP2;

// The controller's phase.
enum SkierPhysicsState : int {
    SKIER_IDLE = 0,
    SKIER_STARTING = 1,
    SKIER_RACING = 2,
    SKIER_FINISHED = 3,
    SKIER_FALLEN = 4,
    SKIER_STOPPED = 5,
};

// The ski tuning: ten values (turn rate in degrees per second at three stance knots, lateral
// grip at three knots, lateral limit in units of 9.81 at three knots, forward friction) and the
// weather's factors on the grip, the friction and the limit.
struct SkierTuning {
    static constexpr int kValueCount = 10;
    float table[kValueCount] = {30, 100, 150, 100, 10, 1, 0.4f, 1, 3, 0.01f};
    float gripFactor = 1.0f;
    float frictionFactor = 1.0f;
    float limitFactor = 1.0f;
};

// The tuning of a racer's skis on a weather: the untuned table without ski values, else a blend
// of the grip, speed and carve tables by the carve, grip and speed values (each clamped to
// [0, 100]: they come from a ghost's record as well as from the profile).
SkierTuning MakeSkierTuning(const PlayerData& player, int weather);

// The manipulator that turns the six keys into forces on the skier's main body, decides between
// the start, racing, finished, fallen and stopped phases, glides a finished skier to a halt along
// a finish curve, and drives the skeleton's animation blend from the body's motion. It runs in
// the skier's own world, in PrepareStep every step and, while finished, in every solver pass.
// Everything it computes depends only on the keys, the bodies, the terrain, the tuning and its
// random generator seeded with the run's credit, so a replay reproduces the run.
//
// It owns its random generator and the scene bindings of the skis and poles; the world owns the
// controller, the skier's set-up owns the bodies, the rag doll and the rest.
class SkierPhysics : public ManipulatorP2 {
public:
    // The parts are rag-doll bones whose attachment is the ski or pole node (the poles may be
    // null). The mixer of the skeleton holds the grid animations from gridBase, the jumps from
    // jumpBase, the finish animations from finishBase (= the grid and jump animations' count) and
    // the start animations from startBase. Every grid and jump animation starts playing at weight
    // 0. skierNode is where separated parts hang while they fly as bodies of their own.
    SkierPhysics(RagDollP2* ragDoll, SystemP2& world, RigidBodyP2* mainBody, Du3::Bone* skeleton, HeightMapP2* terrain,
                 BalanceManipulatorP2* balance, RagDollBoneP2* ski1, RagDollBoneP2* ski2, RagDollBoneP2* pole1,
                 RagDollBoneP2* pole2, int gridBase, int jumpBase, int finishBase, int startBase, Du3::Node* skierNode,
                 unsigned seed);
    ~SkierPhysics() override;

    void BeginStep() override {}
    // The per-step controller: the start timer, the per-step tuning, then the phase's work.
    void PrepareStep(SystemP2& world) override;
    void PrepareSolve(SystemP2& /*world*/) override {}
    // The finish glide, while finished or stopped.
    void OnSolvePass(SystemP2& world, int pass, int mask) override;
    void EndStep() override {}
    bool AreBodiesResting() override { return false; }
    bool IsActive() override { return false; }

    // Key 0 left, 1 right, 2 accelerate, 3 brake, 4 jump, 5 carve; other keys change nothing.
    void SetInput(int key, bool pressed);

    // Main body force += mass x a, and the same acceleration on every body of the rag doll.
    void ApplyAcceleration(const Vector3& acceleration);
    void SetTuning(const SkierTuning& tuning);

    // The start: the third start animation plays while the start timer runs 3.2 s; the body is
    // held rigid on its skis.
    void ResetStart();
    void StartRacing();
    // The finish glide along the curve (null: straight on along the forward axis).
    void SetFinished(const SegmentedCurve* curve);
    // The rag doll carries the skier from now on.
    void Fall();
    // The main body at the pose with that velocity, at rest otherwise; the balance manipulator and
    // the rag doll follow it.
    void SetPose(const Vector3& position, const Matrix3& rotation, const Vector3& velocity);
    // SetPose, racing, and one settling step with the body held rigid (no listener is called).
    void PlaceAndSettle(const Vector3& position, const Vector3& velocity, const Matrix3& rotation);
    // Disables the main body and plays the animation (the weight is the mixer's fade-in time).
    void PlayAnimation(int index, float weight);
    // Starts the first start animation at the mixer time (before the race).
    void StartAnimationAt(double time);
    // Puts every attached bone's body on its node's animated pose, carried by the main body's
    // pose, at rest, and shows the bodies on the skeleton; the balance manipulator follows.
    void ResetPose();

    void SetSki1Separated(bool separated);
    void SetSki2Separated(bool separated);
    void SetPolesSeparated(bool separated);

    bool IsOnGround() const { return mOnGround; }
    SkierPhysicsState GetState() const { return static_cast<SkierPhysicsState>(mState); }

    // The animation weights of the blend (lean, stance, grip blend, turn blend, jump blend); a
    // value that is not finite counts as its neutral value (0.5, 0.7, 0.5, 0, 0).
    void SetAnimationWeights(float lean, float stance, float gripBlend, float turnBlend, float jumpBlend);

    // The glide's length and duration once it began (0 before).
    float GetGlideDuration() const { return mGlideDuration; }

    // The keys: left, right, brake, accelerate, jump, a spare byte and carve (carve and the spare
    // byte are read by nothing here).
    uint8_t mLeft = 0, mRight = 0, mBrake = 0, mAccelerate = 0, mJump = 0, mSpare = 0, mCarve = 0;
    bool mSki1Separated = false;
    bool mSki2Separated = false;
    bool mPolesSeparated = false;
    unsigned mSeed;
    Random mRandom;
    RagDollBoneP2* mpSki1;
    RagDollBoneP2* mpSki2;
    RagDollBoneP2* mpPole1;
    RagDollBoneP2* mpPole2;
    Du3::Pointer<Du3::Node> mspSkierNode;
    bool mOnGround = true;
    float mLateralAcceleration = 0.0f;
    float mSmoothedLateralAcceleration = 0.0f;
    float mSmoothedWantedLateralAcceleration = 0.0f;
    float mStartFadeTime = 0.5f;
    SkierTuning mTuning;
    Vector3 mSmoothedAcceleration{0.0f, 9.81f, 0.0f};
    Vector3 mPreviousVelocity;
    // Read by nothing.
    float mConstants[2] = {1.0f, 0.02f};
    float mJumpKeyTime = 0.0f;
    float mGroundDragBase = 0.002f;
    float mAirDragBase = 0.004f;
    float mGroundDrag = 0.002f;
    float mAirDrag = 0.004f;
    float mTurnRate = 0.0f;
    float mForwardFriction = 0.0f;
    float mLateralGrip = 0.0f;
    float mLateralLimit = 0.0f;
    int mState = SKIER_IDLE;
    float mStartTimer = 0.0f;
    BalanceManipulatorP2* mpBalance;
    Du3::Pointer<Du3::Bone> mspSkeleton;
    int mGridBase;
    int mJumpBase;
    int mFinishBase;
    int mStartBase;
    float mAnimationWeight = 1.0f;
    SystemP2& mWorld;
    float mStanceControl = 0.5f;
    float mMaximumStance = 0.85f;
    float mMiddleStance = 0.7f;
    float mLean = 0.5f;
    float mStance = 0.7f;
    float mTurnBlend = 0.0f;
    float mGripBlend = 0.5f;
    float mJumpBlend = 0.0f;
    float mSmoothedLeanAngle = Math::HALF_PI;
    const SegmentedCurve* mpFinishCurve = nullptr;
    int mFinishAnimation = 0;
    // The finish glide: whether it began, the step count it began at, and its start values.
    bool mGlideStarted = false;
    unsigned mGlideStartStep = 0;
    Vector3 mGlideStartVelocity;
    float mGlideSpeed = 0.0f;
    Vector3 mGlideStartPoint;
    Vector3 mGlideAngularVelocity;
    Vector3 mGlideForwardAxis;
    float mGlideDuration = 0.0f;
    float mGlideLength = 0.0f;
    RagDollP2* mpRagDoll;
    RigidBodyP2* mpMainBody;
    HeightMapP2* mpTerrain;

    // Without a finish curve the glide runs this far straight on.
    static constexpr float kStraightGlideLength = 30.0f;

private:
    struct PartBinding;

    void UpdateTuning();
    void StartPush();
    void SmoothAcceleration(float dt);
    void RacingForces(float dt);
    void AnimationParameters(float dt);
    float StanceFromControl() const;
    // Time until the body meets the terrain's plane under it, and whether it comes in slowly;
    // false without a prediction.
    bool PredictLanding(float& time, bool& slow) const;
    void Glide(float dt);
    Vector3 GlidePoint(float t, float s) const;
    void JoinParts();
    // The rag doll on the main body's pose, moving with it.
    void ResetDollToBody();
    void Separate(RagDollBoneP2* part, PartBinding* binding, bool separated);

    // The scene bindings of ski 1, ski 2, pole 1 and pole 2 (absent parts have none).
    struct PartBinding {
        std::unique_ptr<SpatialTransformSinkP2> sink;
        std::unique_ptr<SceneRigidBodyP2> binding;
    };
    PartBinding mBindings[4];
};
