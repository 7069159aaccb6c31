/*
 * Drives the skier's main body and rag doll on each world step. MakeSkierTuning blends the ski
 * tables from a racer's values and the weather, and UpdateTuning interpolates them by stance into
 * turn rate, grip, limit and friction. PrepareStep runs a state machine (starting, racing,
 * finished, stopped; fallen does nothing here) that applies accelerations to the main body and the
 * doll alike, feeds a multilinear grid of mixer animations, and scripts the finishing glide.
 * ResetStart, StartRacing, SetFinished, Fall and the pose setters switch doll limpness, joint
 * rigidity and the balance manipulator's ski joints together. Separated skis and poles get a
 * binding that makes their scene node follow their body.
 */
#include "game/physics/SkierPhysics.h"

#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/HeightMapP2.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SceneRigidBodyP2.h"
#include "game/physics/SpatialTransformSinkP2.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/scene/Mixer.h"

#include <algorithm>
#include <cmath>

namespace {

// The ski tables: turn rate (3 knots), lateral grip (3 knots), lateral limit (3 knots), forward
// friction.
constexpr float kUntunedTable[SkierTuning::kValueCount] = {120, 130, 160, 1.3f, 2.3f, 2, 0, 0, 0, 0.035f};
// Table layout: indices 0-2 are turn-rate knots, 3-5 lateral-grip knots, 6-8 lateral-limit knots,
// and 9 is forward friction.
constexpr float kGripTable[SkierTuning::kValueCount] = {33, 50, 120, 4, 6, 5, 0.5f, 1.4f, 1.5f, 0.0115f};
constexpr float kSpeedTable[SkierTuning::kValueCount] = {33, 54, 130, 1.4f, 4, 2, 0, 0, 0, 0};
constexpr float kCarveTable[SkierTuning::kValueCount] = {100, 180, 260, 1.4f, 4, 2, 0, 0, 0, 0.0115f};

constexpr float kGravity = 9.81f;

// A ski value of a racer: outside input (a ghost's record), so clamped to the range the profile
// offers before it weighs the tables.
float SkiValue(int value)
{
    // Negative values become 0, so the sum in MakeSkierTuning is never below zero.
    return static_cast<float>(std::clamp(value, 0, 100)) / 99.0f;
}

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

// The value, or the fallback when it is not finite.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The world inertia of the body: orientation x body inertia x transposed orientation.
Matrix3 WorldInertia(const RigidBodyP2& body)
{
    // Used to turn angular velocity into torque and angular momentum in world axes.
    return body.mOrientation * body.mBodyInertia * body.mOrientation.Transpose();
}

// The matrices derived from a body's orientation, after it was written directly.
void RefreshDerived(RigidBodyP2& body)
{
    // Needed after any direct write to mOrientation. Without it, the inverse inertia and the
    // bounds would still describe the old orientation.
    body.mOrientationTransposed = body.mOrientation.Transpose();
    body.mWorldInverseInertia = body.mOrientation * body.mInverseBodyInertia * body.mOrientationTransposed;
    body.UpdateBounds();
}

}  // namespace

// The three values are normalised to weights that sum to 1. Grip and speed are blended by their
// share of the two, and the result is blended with carve by the carve weight. With carve 0 and
// grip and speed both 50, toGrip is 0.5, so entry 0 is 33 and entry 9 is 0.00575. The weather then
// sets the three factors.
SkierTuning MakeSkierTuning(const PlayerData& player, int weather)
{
    SkierTuning tuning;
    float c = SkiValue(player.GetCarve());
    float g = SkiValue(player.GetGrip());
    float s = SkiValue(player.GetSpeed());
    float n = c + g + s;
    // All three values are zero (or clamped to zero). The untuned table returns with its own
    // factors, regardless of the weather.
    if (n == 0.0f) {
        std::copy(std::begin(kUntunedTable), std::end(kUntunedTable), tuning.table);
        tuning.gripFactor = 1.0f;
        tuning.frictionFactor = 0.95f;
        tuning.limitFactor = 1.0f;
        return tuning;
    }
    c /= n;
    g /= n;
    s /= n;
    // Carve alone takes the carve table directly, which also avoids dividing by g + s.
    if (g + s <= 0.0f) {
        std::copy(std::begin(kCarveTable), std::end(kCarveTable), tuning.table);
    } else {
        float toGrip = g / (g + s);
        for (int i = 0; i < SkierTuning::kValueCount; ++i) {
            float blend = (1.0f - toGrip) * kSpeedTable[i] + toGrip * kGripTable[i];
            tuning.table[i] = (1.0f - c) * blend + c * kCarveTable[i];
        }
    }
    // Weathers 3 and 4 keep full grip and lateral limit. Every other value cuts grip to 0.6 and
    // the limit to 0.45.
    switch (weather) {
    case 3:
        tuning.gripFactor = 1.0f;
        tuning.frictionFactor = 0.95f;
        tuning.limitFactor = 1.0f;
        break;
    case 4:
        tuning.gripFactor = 1.0f;
        tuning.frictionFactor = 1.1f;
        tuning.limitFactor = 1.0f;
        break;
    default:
        tuning.gripFactor = 0.6f;
        tuning.frictionFactor = 1.0f;
        tuning.limitFactor = 0.45f;
        break;
    }
    return tuning;
}

SkierPhysics::SkierPhysics(RagDollP2* ragDoll, SystemP2& world, RigidBodyP2* mainBody, Du3::Bone* skeleton,
                           HeightMapP2* terrain, BalanceManipulatorP2* balance, RagDollBoneP2* ski1,
                           RagDollBoneP2* ski2, RagDollBoneP2* pole1, RagDollBoneP2* pole2, int gridBase, int jumpBase,
                           int finishBase, int startBase, Du3::Node* skierNode, unsigned seed)
    : mSeed(seed), mRandom(seed), mpSki1(ski1), mpSki2(ski2), mpPole1(pole1), mpPole2(pole2), mspSkierNode(skierNode),
      mpBalance(balance), mspSkeleton(skeleton), mGridBase(gridBase), mJumpBase(jumpBase), mFinishBase(finishBase),
      mStartBase(startBase), mWorld(world), mpRagDoll(ragDoll), mpMainBody(mainBody), mpTerrain(terrain)
{
    // The first mFinishBase animations (the grid and the jumps) are started looping at weight 0,
    // so SetAnimationWeights only needs to change weights later.
    if (Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr) {
        for (int i = 0; i < mFinishBase; ++i)
            mixer->StartAnimation(i, true, 0.0f, 0.0, 1.0f, 0.0f);
    }
    // Binding slots 0-3 are ski 1, ski 2, pole 1 and pole 2, matching the indices Separate is
    // called with.
    RagDollBoneP2* parts[4] = {mpSki1, mpSki2, mpPole1, mpPole2};
    for (int i = 0; i < 4; ++i) {
        RagDollBoneP2* part = parts[i];
        if (!part || !part->mspAttachment)
            continue;
        // Each binding is made now but is given to the world only when its part separates.
        mBindings[i].sink = std::make_unique<SpatialTransformSinkP2>(part->mspAttachment);
        mBindings[i].binding = std::make_unique<SceneRigidBodyP2>(part->mpBody, mBindings[i].sink.get());
    }
}

SkierPhysics::~SkierPhysics()
{
    // The world is being destroyed (it owns the controller) or lives on: either way no binding
    // may stay among its listeners.
    for (PartBinding& binding : mBindings) {
        if (binding.binding)
            mWorld.RemoveInterface(binding.binding.get());
    }
}

void SkierPhysics::SetInput(int key, bool pressed)
{
    // Keys 0-5 follow SkierKey's numbering; any other key is ignored.
    uint8_t value = pressed ? 1 : 0;
    switch (key) {
    case 0: mLeft = value; break;
    case 1: mRight = value; break;
    case 2: mAccelerate = value; break;
    case 3: mBrake = value; break;
    case 4: mJump = value; break;
    case 5: mCarve = value; break;
    default: break;
    }
}

void SkierPhysics::ApplyAcceleration(const Vector3& acceleration)
{
    // The main body and every doll bone get the same acceleration, so the doll keeps moving with
    // the body.
    mpMainBody->mForce += acceleration * mpMainBody->mMass;
    mpRagDoll->AddAcceleration(acceleration);
}

void SkierPhysics::SetTuning(const SkierTuning& tuning)
{
    mTuning = tuning;
}

// Turns the stance into a position x in [0, 2] over the three knots of each table, then
// interpolates linearly. At half the maximum stance, x is 1, so k = 1, f = 0, and the turn rate is
// t[1]. The drag factor e rises from 0 at stance 0.33 to 1 at the maximum stance, where both drags
// reach 2.9 times their base.
void SkierPhysics::UpdateTuning()
{
    float stance = FiniteOr(mStance, 0.7f);
    float x = Clamp(2.0f * stance / mMaximumStance, 0.0f, 2.0f);
    // A zero or non-finite maximum stance can make x not finite; it then falls back to the first
    // knot.
    if (!std::isfinite(x))
        x = 0.0f;
    int k = static_cast<int>(Math::Floor(x));
    float f = x - static_cast<float>(k);
    // The maximum stance is knot 2: knot 1 with weight 0 and knot 2 with weight 1 (no fourth knot).
    if (k >= 2) {
        k = 1;
        f = 1.0f;
    }
    const float* t = mTuning.table;
    mTurnRate = t[k] * (1.0f - f) + t[k + 1] * f;
    mLateralGrip = (t[3 + k] * (1.0f - f) + t[4 + k] * f) * mTuning.gripFactor;
    mLateralLimit = (t[6 + k] * (1.0f - f) + t[7 + k] * f) * mTuning.limitFactor;
    mForwardFriction = mTuning.frictionFactor * t[9];
    float e = std::max(stance - 0.33f, 0.0f) / (mMaximumStance - 0.33f);
    mGroundDrag = (1.0f + 1.9f * e) * mGroundDragBase;
    mAirDrag = (1.0f + 1.9f * e) * mAirDragBase;
}

// The start timer runs down first. When it passes zero, StartRacing changes the state, so the
// switch below already runs the racing branch on that same step.
void SkierPhysics::PrepareStep(SystemP2& world)
{
    const float dt = world.mDt;
    Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr;
    if (mState == SKIER_STARTING) {
        mStartTimer -= dt;
        if (mStartTimer < 0.0f) {
            if (mixer)
                mixer->StopAnimation(mStartBase + 2);
            StartRacing();
        }
    }
    // The tuning is refreshed every step because the stance changes during the step.
    UpdateTuning();
    switch (mState) {
    case SKIER_STARTING:
        StartPush();
        // The weight is 0 while the timer is at or above the fade time and rises linearly to 1 as
        // the timer reaches 0. The start animation gets the rest.
        mAnimationWeight = Clamp((mStartFadeTime - mStartTimer) / mStartFadeTime, 0.0f, 1.0f);
        if (mixer)
            mixer->SetAnimationWeight(mStartBase + 2, 1.0f - mAnimationWeight);
        SmoothAcceleration(dt);
        AnimationParameters(dt);
        break;
    case SKIER_RACING:
        SmoothAcceleration(dt);
        RacingForces(dt);
        AnimationParameters(dt);
        break;
    case SKIER_FINISHED:
        SmoothAcceleration(dt);
        mStance += 0.1f * dt;
        AnimationParameters(dt);
        break;
    case SKIER_STOPPED:
        Glide(dt);
        break;
    default:
        break;
    }
}

// In the finished and stopped states, the glide is reapplied in each solver pass, so the scripted
// position and momentum replace what the pass produced.
void SkierPhysics::OnSolvePass(SystemP2& world, int /*pass*/, int /*mask*/)
{
    if (mState == SKIER_FINISHED || mState == SKIER_STOPPED)
        Glide(world.mDt);
}

void SkierPhysics::StartPush()
{
    // A push of 0.8 along the body's forward axis, applied to body and doll.
    ApplyAcceleration(mpMainBody->mOrientation.GetColumn(2) * 0.8f);
    Vector3 up = mpMainBody->mOrientation.GetColumn(1);
    // This damps spin about the body's up axis, in proportion to that component of the angular
    // momentum.
    mpMainBody->mTorque -= up * (20.0f * up.Dot(mpMainBody->mAngularMomentum));
}

void SkierPhysics::SmoothAcceleration(float dt)
{
    Vector3 velocity = mpMainBody->GetVelocity();
    // An exponential average of the velocity change per second, with 8% new weight per step;
    // AnimationParameters reads it as the felt acceleration.
    mSmoothedAcceleration = mSmoothedAcceleration * 0.92f + ((velocity - mPreviousVelocity) / dt) * 0.08f;
    mPreviousVelocity = velocity;
}

void SkierPhysics::RacingForces(float dt)
{
    RigidBodyP2& body = *mpMainBody;
    mOnGround = true;
    mLateralAcceleration = 0.0f;
    const Vector3 side = body.mOrientation.GetColumn(0);
    const Vector3 forward = body.mOrientation.GetColumn(2);
    const Vector3 velocity = body.GetVelocity();

    Vector3 normal(0.0f, 1.0f, 0.0f);
    int feature = 0;
    float height = mpTerrain ? mpTerrain->GetHeight(body.mPosition.x, body.mPosition.z, true, normal, feature) : 0.0f;
    // The body counts as on the ground within 0.3 above the terrain height (or above 0 with no
    // terrain).
    mOnGround = body.mPosition.y - height < 0.3f;
    Vector3 direction = velocity;
    float speed = direction.Normalize();
    const Vector3 spin = body.mWorldInverseInertia * body.mAngularMomentum;
    const Matrix3 worldInertia = WorldInertia(body);

    // Holding either key raises the turn blend at 1 per second, and holding both raises it twice
    // as fast. With no key held, it falls at 3 per second down to 0.
    if (mLeft)
        mTurnBlend += dt;
    if (mRight)
        mTurnBlend += dt;
    if (!mLeft && !mRight)
        mTurnBlend = std::max(mTurnBlend - 3.0f * dt, 0.0f);

    // Accelerate lowers the stance control and brake raises it. With neither held, it returns to
    // 0.5 at 1 per second without overshooting.
    if (mAccelerate)
        mStanceControl -= dt;
    if (mBrake)
        mStanceControl += dt;
    if (!mAccelerate && !mBrake) {
        if (mStanceControl > 0.5f)
            mStanceControl = std::max(mStanceControl - dt, 0.5f);
        else if (mStanceControl < 0.5f)
            mStanceControl = std::min(mStanceControl + dt, 0.5f);
    }
    mStanceControl = Clamp(mStanceControl, 0.0f, 1.0f);

    if (!mOnGround) {
        // In the air, only a quadratic drag against the velocity applies, and the jump key timer
        // restarts.
        ApplyAcceleration(direction * (-speed * speed * mAirDrag));
        mJumpKeyTime = 0.0f;
    } else {
        if (!mJump) {
            mJumpKeyTime = 0.0f;
        } else {
            mJumpKeyTime += dt;
            // While jump has been held between 0.7 and 1.0 seconds on the ground, the body is
            // pushed against the terrain normal by 2 per unit of mass.
            if (mJumpKeyTime > 0.7f && mJumpKeyTime < 1.0f)
                body.mForce -= normal * (2.0f * body.mMass);
        }

        // The body's side and forward axes are projected onto the ground plane. Only the side axis
        // is renormalised.
        Vector3 across = (side - normal * side.Dot(normal)).Normalized();
        Vector3 along = forward - normal * forward.Dot(normal);

        // One draw on every racing step on the ground, whether a steering key is held or not.
        double jitter = mRandom.GetDouble();
        // The random draw is added to the turn rate in degrees per second, then converted to
        // radians for this step. The draw happens even with no steering, so the generator's
        // sequence depends only on the number of ground steps.
        auto angle = static_cast<float>((jitter + static_cast<double>(mTurnRate)) * static_cast<double>(Math::PI) /
                                        180.0 * static_cast<double>(dt));
        float steer = mRight ? -angle : (mLeft ? angle : 0.0f);
        // The torque is inertia times the angular change over dt, so the yaw change comes out near
        // the angle in one step. Right turns negative about the normal.
        body.mTorque += worldInertia * normal * (steer / dt);

        float lateralVelocity = across.Dot(body.mMomentum) * body.mInverseMass;
        float limit = mLateralLimit * kGravity;
        // wanted cancels the sideways velocity in one step, capped at the lateral limit in g.
        // gripped is proportional to that velocity, and the larger in magnitude wins. With a
        // sideways velocity of 2, dt 0.01, limit 1 and grip 4, wanted is -9.81 and gripped is -8,
        // so -9.81 is applied. A limit of 0, as in the untuned table, leaves only gripped.
        float wanted = Clamp(-lateralVelocity / dt, -limit, limit);
        float gripped = -lateralVelocity * mLateralGrip;
        float lateral = Math::FAbs(gripped) >= Math::FAbs(wanted) ? gripped : wanted;
        ApplyAcceleration(across * lateral);

        // Forward friction is proportional to the velocity along the ground-projected forward
        // axis.
        ApplyAcceleration(along * (-mForwardFriction * along.Dot(velocity)));

        mLateralAcceleration = Math::FAbs(lateral);
        mSmoothedLateralAcceleration = 0.9f * mSmoothedLateralAcceleration + 0.1f * lateral;
        mSmoothedWantedLateralAcceleration = 0.9f * mSmoothedWantedLateralAcceleration + 0.1f * wanted;

        ApplyAcceleration(direction * (-speed * speed * mGroundDrag));
    }
    // Spin is damped on every racing step, in the air as on the ground.
    body.mTorque -= worldInertia * (spin * 2.0f);
}

// Below control 0.5, the stance rises quadratically from 0 to the middle stance; above it, it
// rises linearly to the maximum. Control 0.25 gives y = 0.5 and 0.75 times the middle stance, and
// control 1 gives the maximum stance.
float SkierPhysics::StanceFromControl() const
{
    float x = mStanceControl;
    if (x < 0.5f) {
        float y = 1.0f - 2.0f * x;
        return mMiddleStance * (1.0f - y * y);
    }
    float y = 2.0f * (x - 0.5f);
    return (1.0f - y) * mMiddleStance + y * mMaximumStance;
}

// Estimates the time until the body reaches the terrain plane under it. The distance above that
// plane is divided by the closing speed along the normal. It fails with no terrain, with almost no
// motion along the normal (the negated test also rejects NaN), or with a time that is negative or
// not finite. slow marks a closing speed under 1.5.
bool SkierPhysics::PredictLanding(float& time, bool& slow) const
{
    if (!mpTerrain)
        return false;
    const RigidBodyP2& body = *mpMainBody;
    Vector3 velocity = body.GetVelocity();
    Vector3 normal(0.0f, 1.0f, 0.0f);
    int feature = 0;
    float height = mpTerrain->GetHeight(body.mPosition.x, body.mPosition.z, false, normal, feature);
    float d = velocity.Dot(normal);
    if (!(Math::FAbs(d) >= 0.0001f))
        return false;
    Vector3 ground(body.mPosition.x, height, body.mPosition.z);
    time = -normal.Dot(body.mPosition - ground) / d;
    if (!(time >= 0.0f) || !std::isfinite(time))
        return false;
    slow = Math::FAbs(d) < 1.5f;
    return true;
}

void SkierPhysics::AnimationParameters(float dt)
{
    const RigidBodyP2& body = *mpMainBody;
    const Vector3 side = body.mOrientation.GetColumn(0);
    const Vector3 up = body.mOrientation.GetColumn(1);
    const Vector3 level = Vector3(side.x, 0.0f, side.z).Normalized();
    // The felt direction is the smoothed horizontal acceleration plus gravity.
    const Vector3 felt = Vector3(mSmoothedAcceleration.x, kGravity, mSmoothedAcceleration.z).Normalized();
    float bodyAngle = Math::ATan2(up.y, level.Dot(up));
    float feltAngle = Math::ATan2(felt.y, felt.Dot(level));
    // The target lean angle moves only 30% of the way from upright toward the felt angle and stays
    // within 0.2π to 0.8π.
    float target = Clamp(Math::HALF_PI + (feltAngle - Math::HALF_PI) * 0.3f, 0.2f * Math::PI, 0.8f * Math::PI);
    mSmoothedLeanAngle = 0.94f * mSmoothedLeanAngle + 0.06f * target;
    // A gap of π/4 between the smoothed and the actual body angle moves the lean 0.5 away from the
    // neutral 0.5.
    mLean = (mSmoothedLeanAngle - bodyAngle) / (Math::PI / 4.0f) * 0.5f + 0.5f;
    mGripBlend = 0.97f * mGripBlend + 0.03f * Math::FAbs(mSmoothedLateralAcceleration);

    // The first half second of a held jump raises the stance control at 2 per second, and the next
    // half second lowers it at 1 per second.
    if (mJumpKeyTime > 0.0f && mJumpKeyTime <= 0.5f)
        mStanceControl += 2.0f * dt;
    else if (mJumpKeyTime > 0.5f && mJumpKeyTime < 1.0f)
        mStanceControl -= dt;

    if (mOnGround) {
        mStance = StanceFromControl();
        mJumpBlend -= 4.0f * dt;
    } else {
        float landing = 0.0f;
        bool slow = false;
        bool predicted = PredictLanding(landing, slow);
        mJumpBlend += 2.0f * dt;
        // A fast landing expected within 0.6 s raises the stance at 2 per second. Between 0.6 and
        // 1.2 s the stance holds, and otherwise it follows the control.
        if (predicted && landing < 1.2f && !slow) {
            if (landing <= 0.6f)
                mStance += 2.0f * dt;
        } else {
            mStance = StanceFromControl();
        }
    }

    // The ranges here are kept as state, so the smoothing above always starts from clamped values.
    mStance = Clamp(mStance, 0.0f, mMaximumStance);
    mLean = Clamp(mLean, 0.0f, 1.0f);
    mGripBlend = Clamp(mGripBlend, 0.5f, 1.0f);
    mTurnBlend = Clamp(mTurnBlend, 0.0f, 0.7f);
    mJumpBlend = Clamp(mJumpBlend, 0.0f, 1.0f);
    SetAnimationWeights(mLean, mStance, mGripBlend, mTurnBlend, mJumpBlend);
}

// A multilinear blend over the mixer. The grid is 3 lean × 3 stance × 2 grip × 2 turn animations
// at mGridBase + 12l + 4h + 2s + k (36 in all), and the jump set is 3 stance × 3 lean at mJumpBase
// + 3h + l. The jump blend splits the overall weight between the two sets.
void SkierPhysics::SetAnimationWeights(float lean, float stance, float gripBlend, float turnBlend, float jumpBlend)
{
    Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr;
    if (!mixer)
        return;
    // A value that is not a number (a body gone astray) counts as neutral; every value is kept in
    // the grid's range, so that the corners stay among the grid's and the jumps' animations.
    float a = Clamp(FiniteOr(lean, 0.5f), 0.0f, 1.0f);
    float b = Clamp(FiniteOr(stance, 0.7f), 0.0f, 1.0f);
    float c = Clamp(FiniteOr(gripBlend, 0.5f), 0.0f, 1.0f);
    float d = Clamp(FiniteOr(turnBlend, 0.0f), 0.0f, 1.0f);
    float e = Clamp(FiniteOr(jumpBlend, 0.0f), 0.0f, 1.0f);
    float weight = FiniteOr(mAnimationWeight, 0.0f);

    // Capping the scaled value just below 2 keeps the upper corner at index 2. A lean of 0.75
    // gives a2 = 1.5, so l = 1 and lean rows 1 and 2 get 0.5 each.
    float a2 = std::min(2.0f * a, 1.999f);
    float b2 = std::min(2.0f * b, 1.999f);
    // Grip and turn each span one cell, so their base index is always 0 and the corner is 0 or 1.
    float c2 = c >= 1.0f ? 0.999f : c;
    float d2 = d >= 1.0f ? 0.9999f : d;
    int l = static_cast<int>(a2);
    int h = static_cast<int>(b2);
    int s = static_cast<int>(c2);
    int k = static_cast<int>(d2);
    float upperL = a2 - static_cast<float>(l), upperH = b2 - static_cast<float>(h);
    float upperS = c2 - static_cast<float>(s), upperK = d2 - static_cast<float>(k);
    const float weightsL[2] = {1.0f - upperL, upperL};
    const float weightsH[2] = {1.0f - upperH, upperH};
    const float weightsS[2] = {1.0f - upperS, upperS};
    const float weightsK[2] = {1.0f - upperK, upperK};

    // Every grid and jump weight is cleared first, so animations outside the current cell end at
    // 0.
    for (int i = 0; i < mFinishBase; ++i)
        mixer->SetAnimationWeight(i, 0.0f);
    float grid = weight * (1.0f - e);
    for (int il = 0; il < 2; ++il)
        for (int ih = 0; ih < 2; ++ih)
            for (int is = 0; is < 2; ++is)
                for (int ik = 0; ik < 2; ++ik) {
                    int index = mGridBase + 12 * (l + il) + 4 * (h + ih) + 2 * (s + is) + (k + ik);
                    mixer->SetAnimationWeight(index, grid * weightsL[il] * weightsH[ih] * weightsS[is] * weightsK[ik]);
                }
    float jump = weight * e;
    for (int il = 0; il < 2; ++il)
        for (int ih = 0; ih < 2; ++ih)
            mixer->SetAnimationWeight(mJumpBase + 3 * (h + ih) + (l + il), jump * weightsL[il] * weightsH[ih]);
}

// The straight line from the glide start is blended onto the finish curve, reaching the curve
// fully by half the glide duration. Without a curve, the straight line alone is used.
Vector3 SkierPhysics::GlidePoint(float t, float s) const
{
    Vector3 straight = mGlideStartPoint + mGlideForwardAxis * s;
    if (!mpFinishCurve)
        return straight;
    float onCurve = std::min(2.0f * t / mGlideDuration, 1.0f);
    return mpFinishCurve->GetPosition(s) * onCurve + straight * (1.0f - onCurve);
}

// On the first call, the glide's start, speed and length are recorded, with duration T = 9L /
// (8V). The speed then falls as V(1 − (t/T)^8), whose distance V t (1 − (t/T)^8 / 9) is exactly L
// at T. Each call places the body on that path, on the terrain, facing ahead, until T is reached
// and the skier stops.
void SkierPhysics::Glide(float dt)
{
    RigidBodyP2& body = *mpMainBody;
    if (!mGlideStarted) {
        mGlideStarted = true;
        mGlideStartStep = mWorld.mStepCount;
        mGlideStartVelocity = body.GetVelocity();
        mGlideStartVelocity.y = 0.0f;
        mGlideSpeed = mGlideStartVelocity.Length();
        mGlideStartPoint = body.mPosition - body.mOrientation.GetColumn(1) * 0.1f;
        mGlideForwardAxis = body.mOrientation.GetColumn(2);
        mGlideLength = mpFinishCurve ? mpFinishCurve->GetLength() : kStraightGlideLength;
        mGlideDuration = 9.0f * mGlideLength / (8.0f * mGlideSpeed);
        // No speed, no length or a useless duration stops the skier on the spot. A zero duration
        // then makes every later call return at once.
        if (!(mGlideSpeed > 0.0f) || !(mGlideLength > 0.0f) || !std::isfinite(mGlideDuration) ||
            !(mGlideDuration > 0.0f)) {
            // Nothing to glide: it stops where it is.
            mGlideDuration = 0.0f;
            body.mMomentum = Vector3::Zero();
            body.mAngularMomentum = Vector3::Zero();
            mState = SKIER_STOPPED;
            PlayAnimation(mFinishAnimation, 0.0f);
            return;
        }
    }
    if (mGlideDuration == 0.0f)
        return;

    // The glide's own clock: the steps since it began, so that every start time glides alike.
    const float T = mGlideDuration;
    const float V = mGlideSpeed;
    auto distanceAt = [&](float time, float& speed) {
        float r = time / T;
        float r2 = r * r;
        float r4 = r2 * r2;
        float r8 = r4 * r4;
        speed = V * (1.0f - r8);
        return V * time * (1.0f - r8 / 9.0f);
    };
    unsigned steps = mWorld.mStepCount - mGlideStartStep;
    // Time comes from world steps since the start, counting this step, and never passes T.
    float t = std::min(static_cast<float>(static_cast<double>(dt) * (static_cast<double>(steps) + 1.0)), T);
    float speed = 0.0f;
    float s = distanceAt(t, speed);
    Vector3 point = GlidePoint(t, s);

    Vector3 direction = mGlideForwardAxis;
    // In the last 0.1 s, the look-ahead point would pass the end of the path, so the curve's
    // tangent at the current distance (or the forward axis) is used instead.
    if (T < t + 0.1f) {
        if (mpFinishCurve)
            mpFinishCurve->GetTangent(mpFinishCurve->GetTime(s), direction);
    } else {
        float aheadSpeed = 0.0f;
        float ahead = distanceAt(t + 0.1f, aheadSpeed);
        direction = GlidePoint(t + 0.1f, ahead) - point;
    }
    direction.y = 0.0f;
    // A zero horizontal direction falls back to the level forward axis.
    if (direction.Normalize() == 0.0f) {
        direction = Vector3(mGlideForwardAxis.x, 0.0f, mGlideForwardAxis.z);
        direction.Normalize();
    }

    Vector3 normal;
    int feature = 0;
    float height = mpTerrain ? mpTerrain->GetHeight(point.x, point.z, true, normal, feature) : point.y;
    // The body is kept 0.1 above the terrain, and its momentum follows the glide speed along the
    // direction.
    body.mPosition = Vector3(point.x, height + 0.1f, point.z);
    body.mMomentum = direction * (body.mMass * speed);
    Vector3 up = body.mOrientation.GetColumn(1);
    Vector3 across = up.Cross(direction);
    // The body is rebuilt upright around the new direction. When the old up axis is parallel to
    // it, the orientation is left as it was.
    if (across.Normalize() != 0.0f) {
        Vector3 upright = direction.Cross(across);
        body.mOrientation = Matrix3::FromColumns(across, upright, direction);
        RefreshDerived(body);
    }

    // PlayAnimation also disables the main body.
    if (t >= T && mState != SKIER_STOPPED) {
        mState = SKIER_STOPPED;
        PlayAnimation(mFinishAnimation, 0.0f);
    }
}

void SkierPhysics::JoinParts()
{
    SetPolesSeparated(false);
    SetSki1Separated(false);
    SetSki2Separated(false);
}

void SkierPhysics::ResetStart()
{
    // The start lasts 3.2 s before PrepareStep calls StartRacing.
    mStartTimer = 3.2f;
    if (Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr) {
        mixer->StopAnimation(mStartBase);
        mixer->StopAnimation(mStartBase + 1);
    }
    PlayAnimation(mStartBase + 2, 8.0f);
    JoinParts();
    mpRagDoll->SetLimp(false);
    // PlayAnimation above disables the main body, so it is enabled again only after that call.
    mpMainBody->mDisabled = false;
    mpRagDoll->SetJointsRigid(true);
    // The ski joints stay out until StartRacing activates them again.
    mpBalance->RemoveSkiJoints();
    mpBalance->mRigid = true;
    mAnimationWeight = 0.0f;
    mState = SKIER_STARTING;
}

void SkierPhysics::StartRacing()
{
    mState = SKIER_RACING;
    mpMainBody->mDisabled = false;
    // The ski joints are made active again after ResetStart, SetFinished or Fall removed them.
    mWorld.ActivateManipulator(mpBalance->mpLeftSkiJoint);
    mWorld.ActivateManipulator(mpBalance->mpRightSkiJoint);
    mpRagDoll->SetLimp(false);
    JoinParts();
    mTurnBlend = 0.0f;
    mStance = 0.7f;
    mLean = 0.5f;
    mGripBlend = 0.5f;
    // The mixer is set to the neutral pose at once, before the state has its first racing step.
    SetAnimationWeights(0.5f, 0.7f, 0.5f, 0.0f, mJumpBlend);
    mpBalance->mpLeftSkiJoint->mRigid = false;
    mpBalance->mpRightSkiJoint->mRigid = false;
    mpBalance->mRigid = false;
    mpRagDoll->SetJointsRigid(false);
    // The doll on the body first, then the balance joint satisfied there.
    ResetDollToBody();
    mpBalance->ResetToBody();
    mAnimationWeight = 1.0f;
}

void SkierPhysics::SetFinished(const SegmentedCurve* curve)
{
    // The glide is reset so that its first call records a fresh start from where the body then is.
    mGlideStarted = false;
    mGlideDuration = 0.0f;
    mpFinishCurve = curve;
    mState = SKIER_FINISHED;
    mFinishAnimation = mFinishBase;
    mpRagDoll->SetJointsRigid(true);
    mpBalance->RemoveSkiJoints();
    mpBalance->mRigid = true;
}

void SkierPhysics::Fall()
{
    mpBalance->RemoveSkiJoints();
    // The main body stops moving with the world; the limp doll carries on alone, with its poles
    // flying off and the skis still attached.
    mpMainBody->mDisabled = true;
    mState = SKIER_FALLEN;
    mpBalance->mpLeftSkiJoint->mRigid = false;
    mpBalance->mpRightSkiJoint->mRigid = false;
    mpBalance->mRigid = false;
    SetPolesSeparated(true);
    mpRagDoll->SetLimp(true);
}

void SkierPhysics::SetPose(const Vector3& position, const Matrix3& rotation, const Vector3& velocity)
{
    RigidBodyP2& body = *mpMainBody;
    body.mPosition = position;
    body.mOrientation = rotation;
    // Body velocity is turned into momentum by the mass. Spin is cleared, and the derived matrices
    // are refreshed before the doll copies the pose.
    body.mMomentum = velocity * body.mMass;
    body.mAngularMomentum = Vector3::Zero();
    body.mDisabled = false;
    RefreshDerived(body);
    ResetDollToBody();
    mpBalance->ResetToBody();
}

void SkierPhysics::ResetDollToBody()
{
    const RigidBodyP2& main = *mpMainBody;
    mpRagDoll->SetPose(main.mPosition, main.mOrientation);
    // Carried along with the body's motion: a doll left at rest beside a body already at speed
    // (racing begins after the start push) would be torn down by its joints.
    const Vector3 velocity = main.GetVelocity();
    // Each bone gets the main body's rigid motion: momentum from v + ω × r at its centre, and
    // angular momentum from its world inertia times ω.
    const Vector3 spin = main.mWorldInverseInertia * main.mAngularMomentum;
    for (RagDollBoneP2* bone : mpRagDoll->GetBones()) {
        RigidBodyP2& body = *bone->mpBody;
        // The derived matrices are refreshed first, because WorldInertia and the solver read the
        // orientation that SetPose just wrote.
        RefreshDerived(body);
        body.mMomentum = (velocity + spin.Cross(body.mPosition - main.mPosition)) * body.mMass;
        body.mAngularMomentum = WorldInertia(body) * spin;
    }
}

void SkierPhysics::PlaceAndSettle(const Vector3& position, const Vector3& velocity, const Matrix3& rotation)
{
    SetPose(position, rotation, velocity);
    StartRacing();
    mpBalance->mRigid = true;
    mpRagDoll->SetJointsRigid(true);
    // One world step with every joint rigid lets doll and balance settle on the new pose; the soft
    // joints racing uses are then restored.
    mWorld.Step(true);
    mpBalance->mRigid = false;
    mpRagDoll->SetJointsRigid(false);
}

void SkierPhysics::PlayAnimation(int index, float weight)
{
    mpMainBody->mDisabled = true;
    if (Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr)
        mixer->StartAnimation(index, false, 1.0f, 0.0, 1.0f, weight);
}

void SkierPhysics::StartAnimationAt(double time)
{
    if (Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr)
        mixer->StartAnimation(mStartBase, false, 1.0f, time, 1.0f, 0.79999995f);
}

// Only the bones still attached are placed, from the skeleton's current pose. The node rotation
// times the transposed node-to-body matrix gives the body orientation in skeleton space, and the
// centre is moved back by the set-up offset. The main body's orientation and position then carry
// both into world space, and all motion is cleared.
void SkierPhysics::ResetPose()
{
    const Matrix3& carrier = mpMainBody->mOrientation;
    const Vector3& origin = mpMainBody->mPosition;
    for (RagDollBoneP2* bone : mpRagDoll->GetBones()) {
        if (!bone->mAttached)
            continue;
        Matrix3 nodeRotation;
        Vector3 nodePosition;
        mpRagDoll->GetPoseWorld(bone->mspNode, nodeRotation, nodePosition);
        // The body where it sat at set-up relative to its node, the skeleton's space being the
        // main body's.
        Matrix3 orientation = nodeRotation * bone->mNodeToBody.Transpose();
        Vector3 centre = nodePosition - orientation * bone->mStartInBody;
        RigidBodyP2& body = *bone->mpBody;
        body.mOrientation = carrier * orientation;
        body.mPosition = carrier * centre + origin;
        body.mMomentum = Vector3::Zero();
        body.mAngularMomentum = Vector3::Zero();
        RefreshDerived(body);
    }
    mpBalance->ResetToBody();
    mpRagDoll->EndStep();
}

// Separating moves the part's node under the skier node and adds its binding, so the node follows
// the body. Joining reverses that. A part that is null, already in the wanted state or without a
// node is left alone.
void SkierPhysics::Separate(RagDollBoneP2* part, PartBinding* binding, bool separated)
{
    if (!part)
        return;
    Du3::Spatial* node = part->mspAttachment;
    if (separated) {
        // Only a part whose node hangs on its bone flies off.
        if (!part->mAttached || !node || node->GetParent() != part->mspAttachmentParent.Get())
            return;
        mpRagDoll->DetachBone(part);
        if (mspSkierNode)
            mspSkierNode->AttachChild(node);
        if (binding && binding->binding) {
            mWorld.AddInterface(binding->binding.get());
            // Where the body is now, before the scene is drawn again.
            binding->binding->OnPostStep(mWorld.GetTime());
        }
    } else {
        if (part->mAttached || !node)
            return;
        // The node is taken off the skier node only if it still hangs there.
        if (node->GetParent() && node->GetParent() == mspSkierNode.Get())
            mspSkierNode->DetachChild(node);
        mpRagDoll->AttachBone(part);
        if (binding && binding->binding)
            mWorld.RemoveInterface(binding->binding.get());
    }
}

void SkierPhysics::SetSki1Separated(bool separated)
{
    // The flag skips repeat calls, so a part is detached or attached at most once per change.
    if (separated == mSki1Separated)
        return;
    mSki1Separated = separated;
    Separate(mpSki1, &mBindings[0], separated);
}

void SkierPhysics::SetSki2Separated(bool separated)
{
    if (separated == mSki2Separated)
        return;
    mSki2Separated = separated;
    Separate(mpSki2, &mBindings[1], separated);
}

void SkierPhysics::SetPolesSeparated(bool separated)
{
    // The poles separate only as a pair, and only when both pole bones exist.
    if (separated == mPolesSeparated || !mpPole1 || !mpPole2)
        return;
    mPolesSeparated = separated;
    Separate(mpPole1, &mBindings[2], separated);
    Separate(mpPole2, &mBindings[3], separated);
}
