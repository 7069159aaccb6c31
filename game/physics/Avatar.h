#pragma once

#include "game/physics/InterfaceP2.h"
#include "game/physics/RaceData.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/object/Rtti.h"

#include <string>

class KeyEvent;
class RaceMode;

namespace Du3 {
class Camera;
class Node;
} // namespace Du3

// The interface through which a race drives one skier: keys, the fixed steps that are due, the
// step itself, the per-frame update, and what the HUD and the race states read (times,
// distances, cameras, names). The race mode holds, hands out and compares skiers as Avatar
// pointers; the skier is its implementation.
//
// Its world calls OnPreStep and OnPostStep around every counted step; OnPostStep hands the
// step's path to OnTrackStep, where the race rules run. Times are seconds of simulation time in
// the step calls and whole milliseconds in the run records; distances are track units.
//
// The virtual operations are in the order of the skier's slots; Avatar implements those a race
// can answer from the run records alone and leaves the rest to the skier.
class Avatar : public InterfaceP2 {
public:
    static const Du3::Rtti TYPE; // "Avatar", no base

    // last position := GetPosition(); previous step time := time.
    void OnPreStep(double time) override;
    // Runs OnTrackStep with the position before and after the step, the step's start time and
    // its length.
    void OnPostStep(double time) override;
    virtual const Du3::Rtti& GetType() const;
    // Releases both run records.
    virtual ~Avatar();
    // Keys 0 to 5 (SkierKey) steer; every key is recorded with its step in the own run.
    virtual void SetKey(int key, bool pressed) = 0;
    // The developer's keys of the skier; Avatar has none.
    virtual void HandleDebugKey(const KeyEvent& event);
    // Starts the run's clock at the race's race time.
    virtual void StartRun() = 0;
    // The fixed steps due at race time (seconds); 0 before StartRun.
    virtual int GetStepsDue(double time) = 0;
    // One fixed step of the skier's world.
    virtual void Step() = 0;
    // Once per drawn frame, at race time (seconds).
    virtual void UpdateFrame(double time) = 0;
    // Places the skier at rest with that orientation at that position.
    virtual void SetPose(const Matrix3& rotation, const Vector3& position) = 0;
    // |velocity| x 1000, truncated.
    virtual int GetSpeed() = 0;
    // Units per second; zero where the skier has no moving body.
    virtual Vector3 GetVelocity() = 0;
    // How opaque the skier is drawn, 0 to 1.
    virtual void SetAlpha(float alpha) = 0;
    // How loud the skier's own sounds are, 0 to 1.
    virtual void SetSoundLevel(float level) = 0;
    // A slot of the skier that does nothing.
    virtual void Reserved() = 0;
    // The race rules after a step from previous to current (world positions), which began at
    // simulation time t0 and lasted dt seconds.
    virtual void OnTrackStep(const Vector3& previous, const Vector3& current, double t0, double dt) = 0;
    // Asks for camera mode (0, 1); answers the mode chosen.
    virtual int SelectCameraMode(int mode) = 0;
    virtual int GetCameraMode() = 0;
    // The camera the race shows this skier with; not owned.
    virtual Du3::Camera* GetActiveCamera() = 0;
    virtual Du3::Camera* GetReplayCamera() = 0;
    // The skier's scene node; not owned.
    virtual Du3::Node* GetNode() = 0;
    // Puts the skier just before its next checkpoint; Avatar does nothing.
    virtual void BeamToCheckpoint();
    // Puts the skier 30 units back along the track; Avatar does nothing.
    virtual void BeamBack();
    // The path covered so far, truncated to whole units.
    virtual int GetDistance();
    // The own run's race time (ms); 0 without a run.
    virtual int GetRaceTime();
    // The own run's checkpoint times: their number, and time i (ms; 0 out of range or without a
    // run).
    virtual int GetCheckpointCount();
    virtual int GetCheckpointTime(int i);
    // The same of the recorded run a replaying skier re-runs.
    virtual int GetRecordedCheckpointCount();
    virtual int GetRecordedCheckpointTime(int i);
    // The length of the jump under way (0 on the ground), units.
    virtual double GetJumpDistance();
    // The own run's racer; empty without one.
    virtual std::wstring GetPlayerName();
    // Where the skier is (world); Avatar has no body and answers zero.
    virtual Vector3 GetPosition();
    // The arc length along the track curve at the last step, truncated.
    virtual int GetTrackDistance();
    // How far the run's clock has gone (ms): the race time of the last step, running on after
    // the finish while the skier steps, where the own run's stated time stays at the finish.
    // Avatar has no clock of its own and answers the own run's race time.
    virtual int GetRunClockMs();

    // The run this skier races and records (null only for an avatar made without one).
    RaceData* GetOwnRun() const { return mspOwnRun; }
    // The recorded run a replaying skier re-runs; null for a racing skier.
    RaceData* GetRecordedRun() const { return mspRecordedRun; }
    bool IsReplaying() const { return mspRecordedRun != nullptr; }
    // The own run's state (RunState); stopped without a run.
    int GetRunState() const { return mspOwnRun ? mspOwnRun->GetRunState() : RUN_STATE_STOPPED; }
    RaceMode* GetRaceMode() const { return mpRaceMode; }

protected:
    Avatar() = default;
    // A skier of the race that records into ownRun and, when given, re-runs recordedRun.
    Avatar(RaceMode* raceMode, RaceData* ownRun, RaceData* recordedRun);

    // Simulation time at the start of the step under way (seconds).
    double mPreviousStepTime = 0.0;
    // The race the skier belongs to; not owned.
    RaceMode* mpRaceMode = nullptr;
    Du3::Pointer<RaceData> mspRecordedRun;
    Du3::Pointer<RaceData> mspOwnRun;
    // The next checkpoint to reach.
    int mCheckpointIndex = 0;
    double mPathLength = 0.0;
    Vector3 mLastPosition;
    Vector3 mVelocity;
    double mTrackDistance = 0.0;
    double mJumpLength = 0.0;
};
