#pragma once

#include "game/physics/Avatar.h"
#include "game/physics/CollisionSetP2.h"
#include "game/physics/ImpulseListenerP2.h"
#include "game/physics/SegmentedCurve.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"

#include <memory>
#include <vector>

class BalanceManipulatorP2;
class Event;
class GameCameraP2;
class PhysicsDebugDraw;
class PlayerData;
class RagDollP2;
class ReplayCameraP2;
class RigidBodyP2;
class SkierBodyModel;
class SkierPhysics;
class SkierPresentation;
struct SkierFrame;

// A distance, speed or time as an int: truncated, saturating at the int range, NaN as 0.
int SaturatingInt(double value);

// One racer on the track: the player's skier, a ghost or a replay. It carries its own run (and,
// replaying, a copy of the recorded one), its own physics world with the body model on the
// race-use avatar, the follow, start and replay cameras, and runs the race rules after every
// step of its world. How it shows and sounds is its presentation's (held by the race).
//
// The run clock: a run's time is its world's counted steps times the step length, from 0 at
// StartRun; the step calls, the fall time, the race and checkpoint times all read it, never a
// difference of absolute times. StartRun puts the body back on its set-up pose, so that neither
// the start time nor the frames before it reach the run's steps.
//
// A skier without physics (invisible, or one whose record or body model could not be used) keeps
// its records only: it never steps, posts nothing and answers zero position and velocity.
class Skier : public Avatar, public ImpulseListenerP2 {
public:
    // The developer keys (engine key codes, on the press).
    static constexpr int kDebugDrawKey = 112;
    static constexpr int kPlaceKey = 107;
    // The start animation's length before the run (seconds).
    static constexpr double kStartAnimationSeconds = 6.36;
    // A fallen skier is put back (training) or disqualified this long after its fall (seconds).
    static constexpr double kFallSeconds = 3.0;
    // Driving backward faster than this falls.
    static constexpr float kBackwardSpeed = 10.0f;
    // Feature-map values below this are off the piste.
    static constexpr int kSkiableFeature = 128;
    static constexpr int kMaxFinishCurves = 99;

    // A racing skier of the player data, recording its run with the credit. presentation is held
    // (the race owns it and deletes it after the skier).
    Skier(RaceMode* race, SkierPresentation* presentation, PlayerData* player, int track, int weather, int raceKind,
          int credit);
    // A skier replaying a copy of the recorded run (which stays untouched), recording its own.
    static Skier* CreateReplaySkier(RaceMode* race, SkierPresentation* presentation, RaceData* recorded,
                                    bool invisible);
    ~Skier() override;

    // Avatar
    void OnPreStep(double time) override;
    void OnPostStep(double time) override;
    void SetKey(int key, bool pressed) override;
    void HandleDebugKey(const KeyEvent& event) override;
    void StartRun() override;
    int GetStepsDue(double time) override;
    void Step() override;
    void UpdateFrame(double time) override;
    void SetPose(const Matrix3& rotation, const Vector3& position) override;
    int GetSpeed() override;
    Vector3 GetVelocity() override;
    void SetAlpha(float alpha) override;
    void SetSoundLevel(float level) override;
    void Reserved() override {}
    void OnTrackStep(const Vector3& previous, const Vector3& current, double t0, double dt) override;
    int SelectCameraMode(int mode) override;
    // Always 0: the skier has one view of its own (the camera key never cycles it).
    int GetCameraMode() override { return 0; }
    Du3::Camera* GetActiveCamera() override;
    Du3::Camera* GetReplayCamera() override;
    Du3::Node* GetNode() override { return mspSkierNode; }
    void BeamToCheckpoint() override;
    void BeamBack() override;
    int GetDistance() override;
    Vector3 GetPosition() override;
    int GetTrackDistance() override;
    int GetRunClockMs() override { return mRunClockMs; }

    // ImpulseListenerP2: collisions of the skis and of the track colliders.
    void OnImpulse(RigidBodyP2* body, RigidBodyP2* other, const Vector3& leverArm, const Vector3& impulse,
                   int feature) override;

    // The controller falls; the fall's place and run time are kept.
    void FallAndFreeze();
    // The finish curve whose start is nearest to the point (the first of equal ones); null
    // without finish curves.
    SegmentedCurve* FindFinishCurve(const Vector3& point) const;
    // Adds a listener of the skier's world (the controller's scene bindings).
    void AddListener(InterfaceP2* listener);

    bool HasPhysics() const { return mspWorld != nullptr; }
    bool IsVisible() const { return mVisible; }
    bool IsStarted() const { return mStarted; }
    SystemP2* GetWorld() const { return mspWorld.get(); }
    SkierPhysics* GetController() const { return mpController; }
    RigidBodyP2* GetMainBody() const { return mpMainBody; }
    RigidBodyP2* GetPelvisBody() const { return mpPelvisBody; }
    RigidBodyP2* GetSki1Body() const { return mpSki1Body; }
    RigidBodyP2* GetSki2Body() const { return mpSki2Body; }
    SkierBodyModel* GetBodyModel() const { return mpBodyModel.get(); }
    const std::vector<Du3::Pointer<SegmentedCurve>>& GetFinishCurves() const { return mFinishCurves; }
    Du3::Camera* GetFollowCamera() const { return mspFollowCamera; }
    Du3::Camera* GetStartCamera() const { return mspStartCamera; }
    ReplayCameraP2* GetReplayCameraController() const { return mpReplayCameraP2.get(); }
    GameCameraP2* GetFollowCameraController() const { return mpGameCameraP2.get(); }
    bool IsDebugDrawOn() const { return mDebugDrawOn; }
    double GetFallTime() const { return mFallTime; }
    const Vector3& GetFallPosition() const { return mFallPosition; }
    // The run clock: the simulation time of the next counted step, from 0 at the start.
    double GetRunTime() const;

private:
    Skier(RaceMode* race, SkierPresentation* presentation, RaceData* ownRun, RaceData* recordedRun);
    void SetUp(bool invisible);
    bool BuildPhysicalModel();
    void SetUpCameras();
    void SetStartPosition();
    void FindFinishCurves();
    void CreateStartCamera();
    // Captures every bone's animated pose after the build (StartRun puts it back).
    void KeepSetUpPose();
    void RestoreSetUpPose();
    void Post(Event* event);
    void Stop(int runState);
    void PlaceBackAfterFall();
    // The race rules of a step from the closest lengths on (gates, falls, the skiable area,
    // top speed, jumps, checkpoints and the finish); d is the step's path.
    void ApplyRaceRules(const Vector3& previous, const Vector3& current, const Vector3& d, double t0, double dt);
    bool IsFallen() const;
    // The skis' contact lines and accelerations for the presentation.
    void FillFrame(double time, SkierFrame& frame);

    SkierPresentation* mpPresentation;

    // physics
    bool mStarted = false;
    std::unique_ptr<SystemP2> mspWorld;
    std::unique_ptr<CollisionSetP2> mpCollisionSet;
    std::unique_ptr<SkierBodyModel> mpBodyModel;
    SkierPhysics* mpController = nullptr;
    RagDollP2* mpRagDoll = nullptr;
    BalanceManipulatorP2* mpBalance = nullptr;
    RigidBodyP2* mpMainBody = nullptr;
    RigidBodyP2* mpPelvisBody = nullptr;
    RigidBodyP2* mpSki1Body = nullptr;
    RigidBodyP2* mpSki2Body = nullptr;
    // The debug drawing's parent under the scene root.
    Du3::Pointer<Du3::Node> mspDebugNode;

    // scene
    Du3::Pointer<Du3::Node> mspSkierNode;
    Du3::Pointer<Du3::Node> mspBodyModelNode;
    Du3::Pointer<Du3::Bone> mspSkeleton;
    struct BonePose {
        Du3::Pointer<Du3::Bone> bone;
        Matrix3 rotation;
        Vector3 translation;
        Matrix3 worldRotation;
        Vector3 worldTranslation;
    };
    std::vector<BonePose> mSetUpPose;

    // cameras
    Du3::Pointer<Du3::Camera> mspFollowCamera;
    Du3::Pointer<Du3::Camera> mspStartCamera;
    Du3::Pointer<Du3::Camera> mspReplayCamera;
    std::unique_ptr<GameCameraP2> mpGameCameraP2;
    std::unique_ptr<ReplayCameraP2> mpReplayCameraP2;

    // The race time of the last step (ms); the run's stated time stops at its end, this does not.
    int mRunClockMs = 0;

    // falls
    double mFallTime = 0.0;
    Vector3 mFallPosition;

    // flags
    bool mOnGroundAtLastStep = true;
    bool mVisible = false;
    // StartRun was called once (the start animation's frames are over).
    bool mRunBegun = false;
    bool mStartAnimationBegun = false;
    double mStartAnimationTime = 0.0;
    bool mDebugDrawOn = false;
    bool mWasFallen = false;

    // track
    std::vector<Du3::Pointer<SegmentedCurve>> mFinishCurves;

    float mSoundLevel = 1.0f;
};
