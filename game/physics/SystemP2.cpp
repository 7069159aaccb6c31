/*
 * Runs a fixed-step rigid-body world. Bodies are appended to mBodies, then AddBodies files each
 * into the fixed hash, the sleeping hash or one of four groups. Step advances every enabled body
 * in those groups by one dt: it snapshots poses, applies gravity and drag, makes a trial move to
 * find contacts, restores the poses, then alternates contact and manipulator solver passes before
 * the final move. Listeners are called around counted steps through a list that tolerates removal
 * during the walk. TrySleeping, WakeBody and PutToSleep move bodies between the groups and the
 * sleeping hash.
 */
#include "game/physics/SystemP2.h"

#include "game/physics/ContactSolverP2.h"
#include "game/physics/PhysicsLog.h"
#include "game/physics/StepClockP2.h"
#include "runtime/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>

namespace {

// Shared by every world, so each world gets a distinct log identity starting at 1, even when
// worlds are built on several threads.
std::atomic<unsigned> gNextIdentity{1};

}  // namespace

SystemP2::SystemP2(float dt)
    : mDt(dt), mInverseDt(1.0f / dt), mFixedHash(1.0f), mSleepingHash(2.0f), mMovingHash(2.0f),
      mIdentity(gNextIdentity.fetch_add(1))
{
    // A step of zero, negative or non-finite length makes every time computation meaningless: a
    // caller's fault, stopped in every build.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        LogError(PhysicsLog(), "physics world: the step length must be positive and finite");
        std::abort();
    }
    // Each timer gets an id and is restarted at once, so a later read measures from construction.
    for (unsigned& timer : mTimers) {
        timer = StepClockP2::NewTimestampID();
        StepClockP2::GetTimestamp(timer);
    }
}

SystemP2::~SystemP2()
{
    // The hashes and groups hold pointers that AddBodies drew from mBodies, so deleting through
    // mBodies frees each filed body once.
    for (RigidBodyP2* body : mBodies)
        delete body;
    for (ManipulatorP2* manipulator : mManipulators)
        delete manipulator;
}

void SystemP2::AddBody(RigidBodyP2* body)
{
    // A null or already listed body is ignored, so AddBody never lists a body twice.
    if (body && std::find(mBodies.begin(), mBodies.end(), body) == mBodies.end())
        mBodies.push_back(body);
}

void SystemP2::AddBodies()
{
    for (RigidBodyP2* body : mBodies) {
        // Filing only once matters, because a second pass would insert the body into a hash or
        // group again.
        if (body->mFiled)
            continue;
        body->mFiled = true;
        // The group indexes mGroups directly, so it is forced into 0..3: 7 becomes 3 and -2
        // becomes 0.
        body->mGroup = std::clamp(body->mGroup, 0, 3);
        if (body->mFixed)
            mFixedHash.Insert(body, nullptr);
        else if (body->mAsleep)
            mSleepingHash.Insert(body, nullptr);
        else
            mGroups[body->mGroup].push_back(body);
    }
}

void SystemP2::AddManipulator(ManipulatorP2* manipulator)
{
    // mIndex is the position in the owning list and mActiveIndex the position in the active list,
    // which DeactivateManipulator needs for its swap.
    manipulator->mIndex = static_cast<int>(mManipulators.size());
    mManipulators.push_back(manipulator);
    manipulator->mActiveIndex = static_cast<int>(mActiveManipulators.size());
    mActiveManipulators.push_back(manipulator);
    manipulator->mActive = true;
}

void SystemP2::ActivateManipulator(ManipulatorP2* manipulator)
{
    if (manipulator->mActive)
        return;
    manipulator->mActive = true;
    manipulator->mActiveIndex = static_cast<int>(mActiveManipulators.size());
    // It is prepared before it joins the list, so it never sits on the active list unprepared.
    manipulator->PrepareStep(*this);
    manipulator->PrepareSolve(*this);
    mActiveManipulators.push_back(manipulator);
}

void SystemP2::DeactivateManipulator(ManipulatorP2* manipulator)
{
    if (!manipulator->mActive)
        return;
    manipulator->mActive = false;
    int index = manipulator->mActiveIndex;
    manipulator->mActiveIndex = -1;
    // A stale or mismatched index leaves the list as it is; the flag and the index have already
    // been cleared.
    if (index < 0 || index >= static_cast<int>(mActiveManipulators.size()) || mActiveManipulators[index] != manipulator)
        return;
    // Swap-and-pop: removing B from [A, B, C] moves C to index 1 and sets its mActiveIndex to 1.
    // When the manipulator is itself last, only the pop happens.
    ManipulatorP2* last = mActiveManipulators.back();
    mActiveManipulators[index] = last;
    if (last != manipulator)
        last->mActiveIndex = index;
    mActiveManipulators.pop_back();
}

void SystemP2::AddInterface(InterfaceP2* listener)
{
    if (listener && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void SystemP2::RemoveInterface(InterfaceP2* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end() || !listener)
        return;
    if (mListenerCallDepth > 0) {
        // The list is being walked: leave a gap, closed once the walk is over.
        *it = nullptr;
        mListenersRemoved = true;
    } else {
        mListeners.erase(it);
    }
}

void SystemP2::CallListeners(bool pre, double time)
{
    // The depth counter lets a listener start a nested walk, for example by running Step. Gaps are
    // closed only when the outermost walk ends.
    ++mListenerCallDepth;
    // Listeners added during the walk lie beyond this count and are first called next time.
    size_t count = mListeners.size();
    for (size_t i = 0; i < count; ++i) {
        InterfaceP2* listener = mListeners[i];
        if (!listener)
            continue;
        if (pre)
            listener->OnPreStep(time);
        else
            listener->OnPostStep(time);
    }
    if (--mListenerCallDepth == 0 && mListenersRemoved) {
        mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr), mListeners.end());
        mListenersRemoved = false;
    }
}

unsigned SystemP2::GetStepsDue(double t) const
{
    // Example: dt 0.01, start 0 and t 1.005 give 100.5 steps; with 40 already counted, 60 are due.
    double steps = (t - mStartTime) / static_cast<double>(mDt);
    // A time before the start, NaN or infinity would truncate to a huge count: a hang.
    if (!std::isfinite(steps) || !(steps > static_cast<double>(mStepCount)))
        return 0;
    double whole = std::trunc(steps);
    // Converting a double at or beyond the unsigned range is undefined, so the count is capped at
    // the largest unsigned.
    if (whole >= 4294967295.0)
        return 4294967295u - mStepCount;
    unsigned n = static_cast<unsigned>(whole);
    return n >= mStepCount ? n - mStepCount : 0;
}

template <class Visit>
void SystemP2::ForEachSimulated(Visit visit)
{
    // Indexing re-reads the size on each turn, so the walk stays valid even if a visitor appends
    // to a group.
    for (auto& group : mGroups) {
        for (size_t i = 0; i < group.size(); ++i) {
            RigidBodyP2* body = group[i];
            if (!body->mDisabled)
                visit(*body);
        }
    }
}

void SystemP2::WakeBody(RigidBodyP2* body)
{
    // Waking resets the rest timer and appends the body to the end of its group, so later walks
    // over that group simulate it.
    if (!body->mAsleep)
        return;
    body->mAsleep = false;
    body->mRestTime = 0.0f;
    mSleepingHash.Remove(body);
    mGroups[body->mGroup & 3].push_back(body);
}

void SystemP2::PutToSleep(RigidBodyP2* body)
{
    if (body->mAsleep)
        return;
    body->mAsleep = true;
    // Momenta are zeroed so that the body starts from rest when woken.
    body->mMomentum = Vector3::Zero();
    body->mAngularMomentum = Vector3::Zero();
    mSleepingHash.Insert(body, nullptr);
    std::vector<RigidBodyP2*>& group = mGroups[body->mGroup & 3];
    auto it = std::find(group.begin(), group.end(), body);
    // Swap-and-pop changes the order of the group, and with it the order in which later steps
    // visit bodies.
    if (it != group.end()) {
        *it = group.back();
        group.pop_back();
    }
}

void SystemP2::TrySleeping()
{
    // Only groups 0 to 2 are examined, so bodies in group 3 are not put to sleep here.
    for (int g = 0; g < 3; ++g) {
        std::vector<RigidBodyP2*>& group = mGroups[g];
        for (size_t i = 0; i < group.size(); ++i) {
            RigidBodyP2* body = group[i];
            if (body->mDisabled || body->mNeverSleeps)
                continue;
            // A body counts as still when its squared speed and squared angular speed are at most
            // 0.01, that is, speeds of at most 0.1. Any faster motion restarts its rest time.
            Vector3 v = body->mMomentum * body->mInverseMass;
            if (v.SquaredLength() > 0.01f) {
                body->mRestTime = 0.0f;
                continue;
            }
            Vector3 w = body->mWorldInverseInertia * body->mAngularMomentum;
            if (w.SquaredLength() > 0.01f) {
                body->mRestTime = 0.0f;
                continue;
            }
            // With dt 0.01, a body must stay still for about fifty consecutive steps before its
            // rest time passes 0.5 seconds.
            body->mRestTime += mDt;
            if (body->mRestTime > 0.5f) {
                // The last body moves into this place and is examined at the next step.
                body->mAsleep = true;
                body->mMomentum = Vector3::Zero();
                body->mAngularMomentum = Vector3::Zero();
                mSleepingHash.Insert(body, nullptr);
                group[i] = group.back();
                group.pop_back();
            }
        }
    }
}

void SystemP2::Step(bool settling)
{
    // 1. The settling flag belongs to this call: a settling step run from a listener of a running
    // step does not change what that step's remaining stages do.
    mPreManipulatorTime = 0.0;
    mPostManipulatorTime = 0.0;
    // Reading timer 0 restarts it, so the read at the end of the step measures this step.
    StepClockP2::GetTimestamp(mTimers[0]);

    // 2. Pre-step.
    double t0 = mStartTime + static_cast<double>(mDt) * static_cast<double>(mStepCount);
    // t0 is taken before the count advances, so the pre-step listeners see the time at the start
    // of this step.
    if (!settling)
        CallListeners(true, t0);
    for (size_t i = 0; i < mActiveManipulators.size(); ++i)
        mActiveManipulators[i]->BeginStep();

    // 3. Snapshot.
    mSnapshots.clear();
    // Poses are captured before forces and the trial move, so they can be restored after collision
    // detection.
    ForEachSimulated([&](RigidBodyP2& body) {
        mSnapshots.push_back({&body, body.mOrientation, body.mPosition, body.mMomentum, body.mAngularMomentum,
                              body.mWorldInverseInertia, body.mOrientationTransposed});
    });

    // 4. Forces.
    ForEachSimulated([&](RigidBodyP2& body) {
        // Forces are rebuilt from zero each step: gravity along -y scaled by mass unless the body
        // is exempt, then ApplyDrag.
        body.mForce = Vector3::Zero();
        body.mTorque = Vector3::Zero();
        if (!body.mNoGravity)
            body.mForce = Vector3(0.0f, body.mMass * -9.81f, 0.0f);
        body.ApplyDrag();
    });

    // 5.
    for (size_t i = 0; i < mActiveManipulators.size(); ++i)
        mActiveManipulators[i]->PrepareStep(*this);

    // 6.
    if (!settling)
        ++mStepCount;

    // 7. Advance momenta.
    const float dt = mDt;
    auto advanceMomenta = [&](RigidBodyP2& body) {
        body.mMomentum += body.mForce * dt;
        body.mAngularMomentum += body.mTorque * dt;
    };
    // Momenta advance by force times dt before the trial move, so the trial Integrate uses this
    // step's new velocities.
    ForEachSimulated(advanceMomenta);

    // 8.-11. Trial move, collisions at the trial poses, deepest first.
    mContacts.clear();
    // Integrate moves every body to where it would end without contacts; DetectCollisions and
    // SortContacts then work from those poses.
    ForEachSimulated([&](RigidBodyP2& body) { body.Integrate(dt); });
    DetectCollisions(*this);
    SortContacts(*this);

    // 12. Back to the start-of-step poses; the advanced momenta stay.
    for (const BodyStateP2& snapshot : mSnapshots) {
        // Momenta are not restored, so the solver starts from the advanced momenta at the original
        // poses.
        RigidBodyP2& body = *snapshot.body;
        body.mOrientation = snapshot.orientation;
        body.mOrientationTransposed = snapshot.orientationTransposed;
        body.mPosition = snapshot.position;
        body.mWorldInverseInertia = snapshot.worldInverseInertia;
    }

    // 13.-14.
    PrepareContacts(*this);
    for (size_t i = 0; i < mActiveManipulators.size(); ++i)
        mActiveManipulators[i]->PrepareSolve(*this);

    // 15. Phase 1: bounce.
    for (int pass = 0; pass < 3; ++pass) {
        mMaxChange = 0.0f;
        SolveContacts(*this, SolveModeP2::BOUNCE);
        for (size_t i = 0; i < mActiveManipulators.size(); ++i)
            mActiveManipulators[i]->SolvePass(*this, pass, 3);
        if (mMaxChange < 0.01f)
            break;
    }
    // 16. Phase 2: manipulators only.
    for (int pass = 0; pass < 2; ++pass) {
        mMaxChange = 0.0f;
        for (size_t i = 0; i < mActiveManipulators.size(); ++i)
            mActiveManipulators[i]->SolvePass(*this, 1, 1);
        if (mMaxChange < 0.01f)
            break;
    }
    // 17. The forces act a second time.
    ForEachSimulated(advanceMomenta);
    // 18. Phase 3: rest.
    for (int pass = 0; pass < 4; ++pass) {
        // The rest phase has up to four passes with the same early stop below 0.01.
        mMaxChange = 0.0f;
        SolveContacts(*this, SolveModeP2::REST);
        for (size_t i = 0; i < mActiveManipulators.size(); ++i)
            mActiveManipulators[i]->SolvePass(*this, pass, 15);
        if (mMaxChange < 0.01f)
            break;
    }
    // What the log reports, taken before a listener could run a nested step.
    const float maxChange = mMaxChange;
    // Read before EndStep and the post-step listeners, because a nested step would clear mContacts
    // and reset mMaxChange.
    const unsigned contactCount = static_cast<unsigned>(mContacts.size());

    // 19. Final move.
    ForEachSimulated([&](RigidBodyP2& body) { body.Integrate(dt); });

    // 20. Post-step.
    double t1 = mStartTime + static_cast<double>(mDt) * static_cast<double>(mStepCount);
    for (size_t i = 0; i < mActiveManipulators.size(); ++i)
        mActiveManipulators[i]->EndStep();
    // For a counted step, t1 is one dt past t0 because the count was bumped at stage 6. A settling
    // step leaves t1 equal to t0, but no listener hears it.
    if (!settling)
        CallListeners(false, t1);

    // 21.
    TrySleeping();

    // 22.
    double elapsed = StepClockP2::GetTimestamp(mTimers[0]);
    // The log line is built only when debug output is allowed. Times are in units of dt, so F: 1.0
    // means the step took as long as the time it simulates.
    if (PhysicsLog().Allows(LOG_DEBUG)) {
        LogDebug(PhysicsLog(),
                 "System: %u F: %f Det: %f  Sol: %f  Cols:%u maxchange:%f premans: %f postmans: %f ", mIdentity,
                 elapsed / static_cast<double>(mDt), 0.0, 0.0, contactCount, static_cast<double>(maxChange),
                 mPreManipulatorTime / static_cast<double>(mDt), mPostManipulatorTime / static_cast<double>(mDt));
    }
}
