#pragma once

#include "game/physics/BodyStateP2.h"
#include "game/physics/CollisionHashP2.h"
#include "game/physics/ContactP2.h"
#include "game/physics/HeightMapP2.h"
#include "game/physics/InterfaceP2.h"
#include "game/physics/ManipulatorP2.h"
#include "game/physics/RigidBodyP2.h"

#include <vector>

// The physics world: a deterministic fixed-step rigid-body simulation of its bodies and
// manipulators against each other and its height maps. The order of the stages in Step is the
// determinism contract that replays and ghosts rely on: change nothing in it without changing
// every recorded run's outcome on purpose.
class SystemP2 {
public:
    // dt: the fixed step in seconds (> 0; the skier uses 0.01).
    explicit SystemP2(float dt);
    // Destroys every body and manipulator; listeners and height maps are not owned.
    ~SystemP2();
    SystemP2(const SystemP2&) = delete;
    SystemP2& operator=(const SystemP2&) = delete;

    // Appends a body to the world's bodies (owned from now on); AddBodies files it.
    void AddBody(RigidBodyP2* body);
    // Files every body not filed yet: fixed ones into the fixed hash, sleeping ones into the
    // sleeping hash, the others at the end of their group.
    void AddBodies();
    // Appends the manipulator (owned from now on) and makes it active.
    void AddManipulator(ManipulatorP2* manipulator);
    // Makes it active at once: PrepareStep and PrepareSolve run immediately, then it joins the
    // end of the active list. Nothing when already active.
    void ActivateManipulator(ManipulatorP2* manipulator);
    // Takes it off the active list (the last entry moves into its place).
    void DeactivateManipulator(ManipulatorP2* manipulator);
    // Listeners are called in the order they were added, each at most once per event. One added
    // while the listeners are being called is first called at the next event; one removed then is
    // not called any more.
    void AddInterface(InterfaceP2* listener);
    void RemoveInterface(InterfaceP2* listener);

    // Number of counted steps due at simulation time t (seconds): 0 when t is not past the steps
    // already counted, including any time before startTime or a non-finite one.
    unsigned GetStepsDue(double t) const;
    // One fixed step. A settling step calls no listener and is not counted.
    void Step(bool settling);

    void WakeBody(RigidBodyP2* body);
    void PutToSleep(RigidBodyP2* body);

    // The simulation time at the start of the next counted step.
    double GetTime() const { return mStartTime + static_cast<double>(mDt) * static_cast<double>(mStepCount); }
    const std::vector<RigidBodyP2*>& GetGroup(int group) const { return mGroups[group & 3]; }
    const std::vector<ManipulatorP2*>& GetActiveManipulators() const { return mActiveManipulators; }
    const std::vector<InterfaceP2*>& GetListeners() const { return mListeners; }
    const CollisionHashP2& GetSleepingHash() const { return mSleepingHash; }
    const CollisionHashP2& GetFixedHash() const { return mFixedHash; }
    // The world's identity in the step log line.
    unsigned GetIdentity() const { return mIdentity; }

    // Terrain every colliding body is tested against; not owned.
    std::vector<HeightMapP2*> mHeightMaps;
    // Every body of the world; owned.
    std::vector<RigidBodyP2*> mBodies;
    // Segments for the debug drawing (point i with vector i); the drawing empties both.
    std::vector<Vector3> mDebugVectors;
    std::vector<Vector3> mDebugPoints;
    float mDt;
    float mInverseDt;
    // Simulation time of step 0 (seconds); the skier sets it when a run starts, with stepCount 0.
    double mStartTime = 0.0;
    unsigned mStepCount = 0;
    // Largest velocity change demanded in the current solver pass.
    float mMaxChange = 0.0f;
    std::vector<ContactP2> mContacts;

private:
    friend void DetectCollisions(SystemP2& world);
    friend void SortContacts(SystemP2& world);

    void CallListeners(bool pre, double time);
    template <class Visit>
    void ForEachSimulated(Visit visit);
    void TrySleeping();

    std::vector<RigidBodyP2*> mGroups[4];
    std::vector<ManipulatorP2*> mActiveManipulators;
    std::vector<ManipulatorP2*> mManipulators;
    std::vector<InterfaceP2*> mListeners;
    int mListenerCallDepth = 0;
    bool mListenersRemoved = false;
    unsigned mTimers[5];
    double mPreManipulatorTime = 0.0;
    double mPostManipulatorTime = 0.0;
    CollisionHashP2 mFixedHash;
    CollisionHashP2 mSleepingHash;
    CollisionHashP2 mMovingHash;
    std::vector<RigidBodyP2*> mCandidates;
    std::vector<Vector3> mWorldPoints;
    std::vector<ContactP2> mContactScratch;
    std::vector<BodyStateP2> mSnapshots;
    unsigned mIdentity;
};
