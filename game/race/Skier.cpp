/*
 * Runs one skier in a race. Set-up builds the avatar node through the presentation, a physics
 * world on the track's height map with the body model, and the follow, replay and start cameras.
 * It then places the skier at the start and keeps the skeleton's set-up pose. As an interface of
 * the world, the skier is handed OnPreStep and OnPostStep around each step. OnTrackStep turns each
 * step's movement into path length, velocity and run clock, and ApplyRaceRules judges gates,
 * falls, terrain, backward driving, jumps and checkpoints, posting race events. A replay skier
 * drives its controller from a copied recorded run and stops when its time reaches the
 * recording's.
 */
#include "game/race/Skier.h"

#include "game/app/ClassRegistration.h"

#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/GameCameraP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceEvents.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/ReplayCameraP2.h"
#include "game/physics/SkierBodyModel.h"
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "game/race/RaceMode.h"
#include "game/race/SkierPresentation.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

#include <climits>
#include <cmath>

// NaN maps to 0 and values beyond the int range map to INT_MAX or INT_MIN. Other values truncate
// toward zero, so 2.9 gives 2 and -2.9 gives -2.
int SaturatingInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// The start camera's frame and frustum: a fixed view of the start. The rotation's columns are
// the camera's right, up and view direction, as every camera's axes are read: it looks along
// (-0.118, -0.371, -0.921): from just down the slope, back up it and down onto the skier waiting
// in the start.
const Vector3 kStartCameraLocation(-0.29066443f, -1.668191f, 2.153123f);
const Matrix3 kStartCameraAxes = Matrix3::FromRows({0.99188286f, -0.047164455f, -0.1180845f},
                                                   {0.0f, 0.9286646f, -0.3709205f},
                                                   {-0.12715515f, -0.3679097f, -0.9211265f});

// Returns only the height; the normal and feature the height map also fills are dropped.
float TerrainHeight(const HeightMapP2& terrain, float x, float z)
{
    Vector3 normal;
    int feature = 0;
    return terrain.GetHeight(x, z, true, normal, feature);
}

// The curve's direction at arc length s; fallback where the curve has none there.
Vector3 DirectionAt(const SegmentedCurve& curve, float s, const Vector3& fallback)
{
    Vector3 direction;
    if (!curve.GetTangent(curve.GetTime(s), direction))
        return fallback;
    return direction;
}

// Every bone of the skeleton, depth first.
void CollectBones(Du3::Spatial* spatial, std::vector<Du3::Bone*>& bones)
{
    // Lists a bone before its children. Nodes that are not bones are still descended, so bones
    // below them are found too.
    if (auto* bone = Du3::DynamicCast<Du3::Bone>(spatial))
        bones.push_back(bone);
    auto* node = Du3::DynamicCast<Du3::Node>(spatial);
    for (int i = 0; node && i < node->GetQuantity(); ++i)
        CollectBones(node->GetChild(i), bones);
}

// Searches only the direct children. Returns the first child with the name, or null when none has
// it or it is not a Node.
Du3::Node* ChildNamed(Du3::Node* node, const char* name)
{
    for (int i = 0; node && i < node->GetQuantity(); ++i) {
        Du3::Spatial* child = node->GetChild(i);
        if (child && child->GetName() == String(name))
            return Du3::DynamicCast<Du3::Node>(child);
    }
    return nullptr;
}

// The display's width over height ratio inverted (the cameras take up over right extent).
float ViewRatio()
{
    // Example: a 1280 by 720 display gives 0.5625. Without a renderer, or with a zero size, the
    // ratio is 0.75.
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (renderer) {
        const int width = renderer->GetRenderer().GetWidth(), height = renderer->GetRenderer().GetHeight();
        if (width > 0 && height > 0)
            return float(height) / float(width);
    }
    return 0.75f;
}

} // namespace

Skier::Skier(RaceMode* race, SkierPresentation* presentation, RaceData* ownRun, RaceData* recordedRun)
    : Avatar(race, ownRun, recordedRun), mpPresentation(presentation)
{
}

// Builds a new run record from the player and race settings and sets the skier up visible. It has
// no recorded run, so only SetKey drives its controller.
Skier::Skier(RaceMode* race, SkierPresentation* presentation, PlayerData* player, int track, int weather,
             int raceKind, int credit)
    : Skier(race, presentation, new RaceData(player, track, weather, raceKind, credit), nullptr)
{
    LogInfo("credit %i", credit);
    SetUp(false);
}

// The own run repeats the recorded run's player, track, weather, race kind and credit. It starts
// without the recording's results, which are reached again by stepping through the recording.
Skier* Skier::CreateReplaySkier(RaceMode* race, SkierPresentation* presentation, RaceData* recorded, bool invisible)
{
    if (!recorded) {
        LogError("no run to replay");
        return nullptr;
    }
    // A copy: the replay reads its own key recording from the first change, and the given run
    // stays as it is.
    Du3::Pointer<Du3::Object> copy = recorded->Copy();
    auto* run = Du3::DynamicCast<RaceData>(copy.Get());
    if (!run) {
        LogError("the run to replay could not be copied");
        return nullptr;
    }
    auto* own = new RaceData(run->GetPlayerData(), run->GetTrack(), run->GetWeather(), run->GetRaceKind(),
                             run->GetCredit());
    auto* skier = new Skier(race, presentation, own, run);
    LogInfo("replay credit %i", run->GetCredit());
    skier->SetUp(invisible);
    return skier;
}

// The presentation is torn down only for a visible skier, the case in which SetUp bound it.
// Spatials are detached only if they still hang directly under the scene root.
Skier::~Skier()
{
    Du3::Node* root = mpRaceMode ? mpRaceMode->GetSceneRoot() : nullptr;
    if (mpPresentation && mpRaceMode && mVisible)
        mpPresentation->TearDown(*mpRaceMode);
    if (root) {
        for (Du3::Spatial* spatial :
             {static_cast<Du3::Spatial*>(mspSkierNode.Get()), static_cast<Du3::Spatial*>(mspFollowCamera.Get()),
              static_cast<Du3::Spatial*>(mspReplayCamera.Get()), static_cast<Du3::Spatial*>(mspStartCamera.Get()),
              static_cast<Du3::Spatial*>(mspDebugNode.Get())}) {
            if (spatial && spatial->GetParent() == root)
                root->DetachChild(spatial);
        }
    }
    // The cameras and the model's debug drawing go before the world they read.
    mpGameCameraP2.reset();
    mpReplayCameraP2.reset();
    // The skier is removed as the world's interface before the body model and world are released,
    // so the world does not call back into a skier being destroyed.
    if (mspWorld)
        mspWorld->RemoveInterface(this);
    mpBodyModel.reset();
    mspWorld.reset();
    mpCollisionSet.reset();
}

void Skier::SetUp(bool invisible)
{
    // The run counters are reset before any early return, so an invisible or failed skier answers
    // from zeroed state.
    mCheckpointIndex = 0;
    mPathLength = 0.0;
    mVelocity = Vector3(0.0f, 0.0f, 0.0f);
    mTrackDistance = 0.0;
    mJumpLength = 0.0;
    mRunClockMs = 0;
    mStarted = false;
    mOnGroundAtLastStep = true;
    mDebugDrawOn = false;
    mVisible = !invisible;
    LogInfo("invisible %d", int(invisible));
    if (invisible)
        return;

    // A record from outside may lack what a run is built from: such a skier keeps its records
    // and answers as an invisible one.
    PlayerData* player = mspOwnRun ? mspOwnRun->GetPlayerData() : nullptr;
    const bool keysMissing = mspRecordedRun && !mspRecordedRun->GetKeyEvents();
    if (!player || keysMissing || !mpRaceMode || !mpPresentation || !mpRaceMode->GetTrack().GetTrackCurve()) {
        LogError("skier without physics: %s", !player        ? "the run has no player data"
                                              : keysMissing ? "the recorded run has no key recording"
                                                            : "no track or presentation to build it on");
        mVisible = false;
        return;
    }

    LogDebug("creating skier node");
    mspSkierNode = mpPresentation->CreateSkierNode(*mpRaceMode, *player);
    if (!mspSkierNode) {
        LogError("skier without physics: no avatar");
        mVisible = false;
        return;
    }
    // Gender 1 selects the "female" child node and any other value "male". The result is null when
    // the avatar has no such direct child.
    mspBodyModelNode = ChildNamed(mspSkierNode, player->GetGender() == 1 ? "female" : "male");
    // The skeleton is looked up by name. When it is absent, BuildPhysicalModel falls back to the
    // body model's skeleton.
    mspSkeleton = Du3::DynamicCast<Du3::Bone>(mspSkierNode->GetObjectByName("bkn_c"));
    LogDebug("binding skier resources");
    mpPresentation->Bind(mspSkierNode);

    LogDebug("setting up physics");
    // The world, and the track's height map as its terrain, must exist before BuildPhysicalModel,
    // which hands both to the body model.
    mspWorld = std::make_unique<SystemP2>(0.01f);
    mspWorld->mHeightMaps.push_back(&mpRaceMode->GetTrack().GetHeightMap());
    if (!BuildPhysicalModel()) {
        LogError("skier without physics: the body model could not be built");
        // Every pointer into the failed model is cleared, so later calls find no controller or
        // bodies and the skier answers as an invisible one.
        mpBodyModel.reset();
        mspWorld.reset();
        mpCollisionSet.reset();
        mpController = nullptr;
        mpMainBody = mpPelvisBody = mpSki1Body = mpSki2Body = nullptr;
        mspSkierNode = nullptr;
        mspBodyModelNode = nullptr;
        mspSkeleton = nullptr;
        mVisible = false;
        return;
    }

    LogDebug("Setting up cameras");
    // SetUpCameras reads the main and pelvis bodies, so it has to run after the model is built.
    SetUpCameras();

    // The collision set is built and the bodies added before the skier joins as the world's
    // interface.
    mpCollisionSet->Build();
    mspWorld->AddBodies();
    mspWorld->AddInterface(this);

    mpPresentation->SetUpEffects(*mpRaceMode, mspSkierNode);

    LogDebug("setting to start position");
    SetStartPosition();
    // The pose kept is the one the skier has at the start position. StartRun restores it.
    KeepSetUpPose();

    LogDebug("setting up rendering");
    if (Du3::Node* root = mpRaceMode->GetSceneRoot()) {
        root->AttachChild(mspSkierNode);
        root->AttachChild(mspFollowCamera);
        root->AttachChild(mspDebugNode);
    }
    FindFinishCurves();
    CreateStartCamera();
    LogInfo("created skier");
}

bool Skier::BuildPhysicalModel()
{
    const Track& track = mpRaceMode->GetTrack();
    const AvatarAnimationIndices& indices = mpPresentation->GetAnimationIndices();
    mpCollisionSet = std::make_unique<CollisionSetP2>();
    mpBodyModel = std::make_unique<SkierBodyModel>();
    mspDebugNode = new Du3::Node;
    mspDebugNode->SetName("skier physics debug");

    SkierBodyInputs inputs;
    inputs.world = mspWorld.get();
    inputs.collisionSet = mpCollisionSet.get();
    inputs.skierNode = mspSkierNode;
    inputs.bodyModelNode = mspBodyModelNode;
    inputs.terrain = &track.GetHeightMap();
    // Returns the first track curve with the given name, or null when none matches. The lambdas
    // capture the track by reference, so they are only valid while the track exists.
    inputs.findCurve = [&track](const String& name) -> SegmentedCurve* {
        for (int i = 0; i < track.GetCurves().GetQuantity(); ++i)
            if (track.GetCurves()[i]->GetName() == name)
                return track.GetCurves()[i];
        return nullptr;
    };
    inputs.findObject = [&track](const String& name) -> Du3::Object* {
        return track.GetSceneRoot() ? track.GetSceneRoot()->GetObjectByName(name) : nullptr;
    };
    for (int i = 0; i < track.GetGatePairs().GetQuantity(); ++i) {
        const GatePair& pair = track.GetGatePairs()[i];
        // Gates with a missing pole are left out of the body model's inputs. ApplyRaceRules still
        // steps through the track's full gate list.
        if (pair.first && pair.second)
            inputs.gates.push_back(SkierGatePoles{pair.first->GetWorldTranslate(), pair.second->GetWorldTranslate()});
    }
    inputs.gridBase = indices.h;
    inputs.jumpBase = indices.j;
    inputs.finishBase = indices.ziel;
    inputs.startBase = indices.start;
    inputs.player = mspOwnRun->GetPlayerData();
    inputs.weather = mspOwnRun->GetWeather();
    inputs.credit = static_cast<unsigned>(mspOwnRun->GetCredit());
    inputs.impulseListener = this;
    inputs.debugParent = mspDebugNode;
    if (!mpBodyModel->Build(inputs))
        return false;
    mpBodyModel->Complete();
    mpController = mpBodyModel->GetController();
    mpRagDoll = mpBodyModel->GetRagDoll();
    mpBalance = mpBodyModel->GetBalance();
    mpMainBody = mpBodyModel->GetMainBody();
    mpPelvisBody = mpBodyModel->GetPelvisBody();
    mpSki1Body = mpBodyModel->GetSki1Body();
    mpSki2Body = mpBodyModel->GetSki2Body();
    if (!mspSkeleton)
        mspSkeleton = mpBodyModel->GetSkeleton();
    // A successful build can still leave out the controller or a body; if any is missing, set-up
    // fails.
    return mpController && mpMainBody && mpPelvisBody && mpSki1Body && mpSki2Body;
}

void Skier::SetUpCameras()
{
    mspFollowCamera = new Du3::PerspectiveCamera;
    mspFollowCamera->SetAxes(Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    mspFollowCamera->SetLocation(mpMainBody->mPosition);
    mspReplayCamera = new Du3::PerspectiveCamera;
    const float ratio = ViewRatio();
    const float nearDistance = mpRaceMode->GetNearDistance(), farDistance = mpRaceMode->GetViewDistance();
    // Both camera rigs get the same view ratio and the race's near and far distances. The game rig
    // follows the main body, while the replay rig follows the pelvis.
    mpGameCameraP2 = GameCameraP2::Create(mspFollowCamera, *mspWorld, mpMainBody, ratio, nearDistance, farDistance);
    // The track's shots are copied into a std::vector for the replay rig.
    std::vector<Du3::Pointer<Du3::ReplayCamera>> shots;
    const TArray<Du3::Pointer<Du3::ReplayCamera>>& trackShots = mpRaceMode->GetTrack().GetReplayCameras();
    for (int i = 0; i < trackShots.GetQuantity(); ++i)
        shots.push_back(trackShots[i]);
    mpReplayCameraP2 = ReplayCameraP2::Create(mspReplayCamera, *mspWorld, mpPelvisBody, std::move(shots), ratio,
                                              nearDistance, farDistance);
}

void Skier::SetStartPosition()
{
    const Track& track = mpRaceMode->GetTrack();
    const SegmentedCurve& curve = *track.GetTrackCurve();
    // The start position counts thousandths of a unit; the skier starts one unit beyond it.
    const float s = float((double(track.GetStartPosition()) + 1000.0) / 1000.0);
    // Example: a start position of 2500 gives s = 3.5. The point is dropped onto the terrain and
    // faced along the curve, or along the main body's forward axis where the curve has no tangent.
    Vector3 position = curve.GetPosition(s);
    position.y = TerrainHeight(track.GetHeightMap(), position.x, position.z);
    const Vector3 direction = DirectionAt(curve, s, mpMainBody->mOrientation.GetColumn(2));
    SetPose(MakeFrameFromDirection(direction), position);
    mVelocity = Vector3(0.0f, 0.0f, 0.0f);
}

void Skier::FindFinishCurves()
{
    mFinishCurves.clear();
    // Collects the curves finish_curveShape1, finish_curveShape2 and so on, at most
    // kMaxFinishCurves of them. The first missing number ends the list.
    for (int i = 1; i <= kMaxFinishCurves; ++i) {
        SegmentedCurve* curve = mpRaceMode->FindSpline(String("finish_curveShape") + String(std::to_string(i)));
        if (!curve)
            break;
        mFinishCurves.push_back(curve);
    }
}

void Skier::CreateStartCamera()
{
    mspStartCamera = new Du3::PerspectiveCamera;
    // A symmetric frustum from 1 to 200 units deep. Its vertical half-extent of 0.4125 is 0.75 of
    // the horizontal 0.55.
    mspStartCamera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 200.0f);
    mspStartCamera->SetLocation(kStartCameraLocation);
    mspStartCamera->SetAxes(kStartCameraAxes);
    if (Du3::Node* root = mpRaceMode->GetSceneRoot())
        root->AttachChild(mspStartCamera);
}

void Skier::KeepSetUpPose()
{
    mSetUpPose.clear();
    std::vector<Du3::Bone*> bones;
    CollectBones(mspSkeleton, bones);
    // Keeps each bone's local and world pose so that RestoreSetUpPose can write both back.
    for (Du3::Bone* bone : bones)
        mSetUpPose.push_back(BonePose{bone, bone->GetPoseRotate(), bone->GetPoseTranslate(),
                                      bone->GetPoseWorldRotate(), bone->GetPoseWorldTranslate()});
}

void Skier::RestoreSetUpPose()
{
    for (const BonePose& pose : mSetUpPose) {
        pose.bone->SetPose(pose.rotation, pose.translation);
        pose.bone->SetPoseWorld(pose.worldRotation, pose.worldTranslation);
    }
}

double Skier::GetRunTime() const
{
    return mspWorld ? MixerTimeP2(mspWorld->mStepCount, mspWorld->mDt) : 0.0;
}

void Skier::OnPreStep(double)
{
    // Keeps the position and run time before the step; OnPostStep measures the step from them.
    mLastPosition = GetPosition();
    mPreviousStepTime = GetRunTime();
}

void Skier::OnPostStep(double)
{
    const Vector3 previous = mLastPosition;
    mLastPosition = GetPosition();
    // The step starts at the run time taken before it and lasts the world's mDt.
    OnTrackStep(previous, mLastPosition, mPreviousStepTime, double(mspWorld->mDt));
}

void Skier::SetKey(int key, bool pressed)
{
    // Keys outside the controller's range are not applied but are still recorded. Step discards
    // them when a replay reads them.
    if (mpController && key >= 0 && key < SKIER_KEY_COUNT)
        mpController->SetInput(key, pressed);
    if (mspOwnRun && mspOwnRun->GetKeyEvents())
        mspOwnRun->GetKeyEvents()->Push(mspWorld ? int(mspWorld->mStepCount) : 0, key, pressed);
}

void Skier::HandleDebugKey(const KeyEvent& event)
{
    if (!event.IsDown() || !mpController)
        return;
    if (event.GetKeyCode() == kDebugDrawKey) {
        mDebugDrawOn = !mDebugDrawOn;
        // Switching the drawing off also clears what was drawn.
        if (!mDebugDrawOn && mpBodyModel->GetDebugDraw())
            mpBodyModel->GetDebugDraw()->Clear();
    } else if (event.GetKeyCode() == kPlaceKey) {
        mpController->PlaceAndSettle(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f), Matrix3::Identity());
    }
}

void Skier::StartRun()
{
    // Only a visible skier with a world can start. Resetting mStepCount makes the run clock, the
    // recorded key steps and the mixer time all count from the start.
    if (!mVisible || !mspWorld)
        return;
    mStarted = true;
    mRunBegun = true;
    mspWorld->mStartTime = mpRaceMode->GetRaceTime();
    mspWorld->mStepCount = 0;
    mpController->ResetStart();
    // Nothing the frames before the start did reaches the run: the skeleton's set-up pose, the
    // looping animations restarted on the run clock and evaluated at its 0, the doll placed on
    // that pose at rest, the balance joint on the bodies, every joint's step data stale.
    RestoreSetUpPose();
    const AvatarAnimationIndices& indices = mpPresentation->GetAnimationIndices();
    if (Du3::Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr) {
        // The animations with indices from h up to, but not including, ziel are restarted at their
        // current weights.
        for (int i = indices.h; i < indices.ziel; ++i)
            mixer->StartAnimation(i, true, mixer->GetAnimationWeight(i), 0.0, 1.0f, 0.0f);
        mixer->Evaluate(MixerTimeP2(0, mspWorld->mDt));
    }
    mpController->ResetPose();
    mpBalance->mFrameStep = -1;
    for (JointConstraintP2* joint : {mpBalance->mpLeftSkiJoint, mpBalance->mpRightSkiJoint})
        if (joint)
            joint->mFrameStep = -1;
    for (RagDollLinkP2* link : mpRagDoll->GetLinks()) {
        if (link->mpJoint)
            link->mpJoint->mFrameStep = -1;
        if (link->mpLimitJoint)
            link->mpLimitJoint->mFrameStep = -1;
    }
    // The replay rig is released from any pin and limited to the racing shots, mode 1.
    mpReplayCameraP2->mPinned = false;
    mpReplayCameraP2->mModeMask = 1;
}

int Skier::GetStepsDue(double time)
{
    if (!mStarted || !mspWorld)
        return 0;
    const unsigned due = mspWorld->GetStepsDue(time);
    // Nothing is due before the start. The world's unsigned count is capped at INT_MAX.
    return due > unsigned(INT_MAX) ? INT_MAX : int(due);
}

void Skier::Step()
{
    if (!mVisible || !mspWorld)
        return;
    KeyEventStream* keys = mspRecordedRun ? mspRecordedRun->GetKeyEvents() : nullptr;
    if (keys) {
        int key = 0;
        bool pressed = false;
        // Applies every recorded key event for the current step count before the world steps. The
        // keys go straight to the controller rather than through SetKey, so they are not recorded
        // into the own run.
        while (keys->ReadEvent(int(mspWorld->mStepCount), key, pressed))
            if (key >= 0 && key < SKIER_KEY_COUNT)
                mpController->SetInput(key, pressed);
    }
    mspWorld->Step(false);
}

bool Skier::IsFallen() const
{
    return mpController && mpController->GetState() == SKIER_FALLEN;
}

void Skier::FillFrame(double time, SkierFrame& frame)
{
    frame.time = time;
    frame.mainPosition = mpMainBody->mPosition;
    frame.mainUp = mpMainBody->mOrientation.GetColumn(1);
    frame.velocity = GetVelocity();
    frame.onGround = mpController->IsOnGround();
    const bool fallen = IsFallen();
    // justFallen is true only in the first frame after the fall began.
    frame.justFallen = fallen && !mWasFallen;
    mWasFallen = fallen;
    // Subtracting this raises nothing; it places both ski points 0.1 below the ski. The front
    // point is one unit ahead along the body's forward axis, and the back point 0.3 behind.
    const Vector3 down(0.0f, 0.1f, 0.0f);
    Du3::Spatial* skis[2] = {Du3::DynamicCast<Du3::Spatial>(mspSkierNode->GetObjectByName("ski1")),
                             Du3::DynamicCast<Du3::Spatial>(mspSkierNode->GetObjectByName("ski2"))};
    RigidBodyP2* bodies[2] = {mpSki1Body, mpSki2Body};
    Vector3* fronts[2] = {&frame.ski1Front, &frame.ski2Front};
    Vector3* backs[2] = {&frame.ski1Back, &frame.ski2Back};
    for (int i = 0; i < 2; ++i) {
        // The ski's scene node gives the position when present; otherwise the ski body's position
        // is used.
        const Vector3 at = skis[i] ? skis[i]->GetWorldTranslate() : bodies[i]->mPosition;
        const Vector3 forward = bodies[i]->mOrientation.GetColumn(2);
        *fronts[i] = at + forward - down;
        *backs[i] = at - forward * 0.3f - down;
    }
    // The presentation receives half of the controller's smoothed actual and wanted lateral
    // accelerations.
    frame.lateral = 0.5f * mpController->mSmoothedLateralAcceleration;
    frame.wanted = 0.5f * mpController->mSmoothedWantedLateralAcceleration;
}

void Skier::UpdateFrame(double time)
{
    if (!mVisible || !mspWorld)
        return;
    if (mDebugDrawOn) {
        if (PhysicsDebugDraw* draw = mpBodyModel->GetDebugDraw()) {
            DebugCamera* debugCamera = mpRaceMode->GetDebugCamera();
            if (debugCamera && debugCamera->GetCamera())
                draw->mFocus = debugCamera->GetCamera()->GetLocation();
            draw->Rebuild();
        }
    }
    // Before the run the start animation plays on the display's own clock: seconds since the
    // first frame. From the start on, the skeleton is shown at the run clock.
    double skeletonTime = MixerTimeP2(mspWorld->mStepCount, mspWorld->mDt);
    if (!mRunBegun) {
        // The first frame before the run fixes the start animation's clock origin and starts the
        // controller's animation at 0.
        if (!mStartAnimationBegun) {
            mStartAnimationBegun = true;
            mStartAnimationTime = time;
            mpController->StartAnimationAt(0.0);
        }
        skeletonTime = time - mStartAnimationTime;
        // Within the start animation's length, the skeleton is updated with its pose shown, the
        // controller's pose is reset, and the skeleton is updated again with the pose hidden.
        if (skeletonTime < kStartAnimationSeconds && mspSkeleton) {
            mspSkeleton->SetPoseShown(true);
            mspSkeleton->UpdateGS(skeletonTime);
            mpController->ResetPose();
            mspSkeleton->SetPoseShown(false);
            mspSkeleton->UpdateGS(skeletonTime);
        }
    }
    if (mspBodyModelNode)
        mspBodyModelNode->UpdateGS(skeletonTime);
    SkierFrame frame;
    FillFrame(time, frame);
    mpPresentation->UpdateFrame(frame);

    const float stepLength = mspWorld->mDt;
    mpGameCameraP2->Update(time, stepLength);
    if (!mRunBegun)
        mpReplayCameraP2->SelectShotByName("start");
    mpReplayCameraP2->mPinned = false;
    // The run-out after the finish line has shots of its own (mode 2); the run, a fall among it,
    // is filmed by the racing shots (mode 1).
    mpReplayCameraP2->mModeMask = GetRunState() == RUN_STATE_FINISHED ? 2 : 1;
    mpReplayCameraP2->Update(time, stepLength);
}

void Skier::SetPose(const Matrix3& rotation, const Vector3& position)
{
    // The skier is placed at rest: zero velocity.
    if (mpController)
        mpController->PlaceAndSettle(position, Vector3(0.0f, 0.0f, 0.0f), rotation);
}

int Skier::GetSpeed()
{
    // Example: a velocity of length 12.5 gives 12500.
    return SaturatingInt(double(GetVelocity().Length()) * 1000.0);
}

Vector3 Skier::GetVelocity()
{
    if (!mVisible || !mpController)
        return Vector3(0.0f, 0.0f, 0.0f);
    // Returns zero when the skier is invisible, fallen, idle or stopped; otherwise the last step's
    // velocity.
    const SkierPhysicsState state = mpController->GetState();
    if (state == SKIER_FALLEN || state == SKIER_IDLE)
        return Vector3(0.0f, 0.0f, 0.0f);
    // A skier whose run the race has stopped takes no more steps: it stands where it is.
    if (GetRunState() == RUN_STATE_STOPPED)
        return Vector3(0.0f, 0.0f, 0.0f);
    return mVelocity;
}

void Skier::SetAlpha(float alpha)
{
    if (mVisible && mpPresentation)
        mpPresentation->SetAlpha(alpha);
}

void Skier::SetSoundLevel(float level)
{
    mSoundLevel = level;
    if (mVisible && mpPresentation)
        mpPresentation->ApplySoundLevel(level);
}

void Skier::Post(Event* event)
{
    // Post takes the event: it goes to the race mode, or is deleted when there is no race mode.
    if (mpRaceMode)
        mpRaceMode->PostEvent(event);
    else
        delete event;
}

void Skier::Stop(int runState)
{
    mspOwnRun->SetRunState(runState);
    Post(new RaceStoppedEvent(this, mspOwnRun));
}

void Skier::OnTrackStep(const Vector3& previous, const Vector3& current, double t0, double dt)
{
    // A stopped run takes no more track steps, so distance, velocity and run clock freeze with it.
    if (!mspOwnRun || mspOwnRun->GetRunState() == RUN_STATE_STOPPED || !mpRaceMode || !mpController)
        return;
    RaceData& own = *mspOwnRun;
    const Vector3 d = current - previous;
    mPathLength += double(d.Length());
    // The velocity is the step's displacement over its length, dt.
    mVelocity = d / float(dt);
    // The run clock is the step's start time in milliseconds: t0 = 1.234 gives 1234.
    mRunClockMs = SaturatingInt(t0 * 1000.0);
    // A run states its time and distance while it runs: from its finish or disqualification on
    // they stay, however long the skier glides on, so that the run sent, stored or replayed
    // later states the time its replay ends at.
    if (own.GetRunState() == RUN_STATE_RUNNING) {
        own.SetDistance(SaturatingInt(mPathLength));
        own.SetRaceTimeMs(mRunClockMs);
    }
    ApplyRaceRules(previous, current, d, t0, dt);

    // The end of a replay of a run saved while it ran: after the rules of the step that reached
    // its time, since the recording ran them too, so that the replay states the same top speed.
    if (mspRecordedRun && mspRecordedRun->GetRunState() == RUN_STATE_RUNNING &&
        own.GetRunState() == RUN_STATE_RUNNING && mspRecordedRun->GetRaceTimeMs() <= own.GetRaceTimeMs()) {
        own.SetRunState(RUN_STATE_STOPPED);
        mStarted = false;
        LogDebug(AvatarLog(), "replay stopped");
        Post(new RaceStoppedEvent(this, mspOwnRun));
    }
}

void Skier::ApplyRaceRules(const Vector3& previous, const Vector3& current, const Vector3& d, double t0, double dt)
{
    RaceData& own = *mspOwnRun;
    const Track& track = mpRaceMode->GetTrack();
    const SegmentedCurve* curve = track.GetTrackCurve();
    if (!curve)
        return;
    // l0 and l1 are the arc lengths on the track curve closest to the step's ends. The reported
    // track distance is l0 and is kept up to date even after the run has ended.
    const float l0 = curve->GetClosestLength(previous, false);
    const float l1 = curve->GetClosestLength(current, false);
    mTrackDistance = l0;
    if (own.GetRunState() != RUN_STATE_RUNNING)
        return;

    const int raceKind = own.GetRaceKind();
    const TArray<GatePair>& gates = track.GetGatePairs();
    if (own.GetGateIndex() < gates.GetQuantity()) {
        const GatePair& gate = gates[own.GetGateIndex()];
        const Vector3 pole1 = gate.first ? gate.first->GetWorldTranslate() : Vector3();
        const Vector3 pole2 = gate.second ? gate.second->GetWorldTranslate() : Vector3();
        const float dx = pole2.x - pole1.x, dz = pole2.z - pole1.z;
        const float width2 = dx * dx + dz * dz;
        if (!(width2 > 0.0f)) {
            // Poles on one x-z point have no line to cross: the gate is passed at once rather
            // than holding back every later one.
            own.SetGateIndex(own.GetGateIndex() + 1);
        } else {
            // (nx, nz) is the normal of the line through the poles in x-z. s0 and s1 are the step
            // ends' signed distances to that line, scaled by the gate width. A sign change means
            // the step crossed the line, t locates the crossing along the step, and r places it
            // between the poles (0 at pole1, 1 at pole2). Example: poles (0,0) and (4,0), step
            // from x=1,z=1 to x=3,z=-1: s0 = -4, s1 = 4, t = 0.5, crossing at x = 2, r = 0.5, so
            // the gate is passed.
            const float nx = dz, nz = -dx;
            const float base = nx * pole1.x + nz * pole1.z;
            const float s0 = nx * previous.x + nz * previous.z - base;
            const float s1 = nx * current.x + nz * current.z - base;
            if ((s0 < 0.0f) != (s1 < 0.0f)) {
                const float t = s0 / (s0 - s1);
                const float cx = previous.x + (current.x - previous.x) * t;
                const float cz = previous.z + (current.z - previous.z) * t;
                const float r = ((cx - pole1.x) * dx + (cz - pole1.z) * dz) / width2;
                // A crossing outside the poles disqualifies only in a race kind other than 0 and
                // while not fallen. The gate counts as passed either way.
                if (!((r >= 0.0f && r <= 1.0f) || raceKind == 0 || IsFallen())) {
                    LogDebug("flag missed");
                    Stop(RUN_STATE_DISQUALIFIED);
                }
                own.SetGateIndex(own.GetGateIndex() + 1);
                if (own.GetRunState() != RUN_STATE_RUNNING)
                    return;
            }
        }
    }

    if (IsFallen()) {
        // While fallen, nothing else is judged. Once kFallSeconds have passed since the fall, race
        // kind 0 puts the skier back on the track and every other kind disqualifies.
        if (t0 >= mFallTime + kFallSeconds) {
            if (raceKind != 0)
                Stop(RUN_STATE_DISQUALIFIED);
            else
                PlaceBackAfterFall();
        }
        return;
    }

    const FeatureMap* features = track.GetFeatureMap();
    // Ground whose feature is below kSkiableFeature makes the skier fall.
    if (features && features->GetFeature(current.x, current.z) < kSkiableFeature) {
        LogDebug("disqualified by featuremap");
        FallAndFreeze();
        return;
    }
    // The velocity in the main body's frame. A negative z means moving against the body's forward
    // axis, column 2.
    const Vector3 local = mpMainBody->mOrientation.Transpose() * mVelocity;
    if (local.z < 0.0f && mVelocity.Length() > kBackwardSpeed) {
        LogDebug("disqualified, driving backward");
        FallAndFreeze();
    }
    // The remaining rules count only steps that do not move back along the curve. A NaN length
    // also ends the step's judging here.
    if (!(l0 <= l1))
        return;
    own.SetTopSpeed(std::max(own.GetTopSpeed(), GetSpeed()));
    // Posts one take-off event when leaving the ground. On landing it posts the path length summed
    // while airborne, then clears it.
    if (!mpController->IsOnGround()) {
        if (mOnGroundAtLastStep) {
            Post(new RaceJumpEvent(false, 0.0, this));
            mOnGroundAtLastStep = false;
        }
        mJumpLength += double(d.Length());
    } else if (!mOnGroundAtLastStep) {
        Post(new RaceJumpEvent(true, mJumpLength, this));
        mJumpLength = 0.0;
        mOnGroundAtLastStep = true;
    }

    const TArray<int>& checkpoints = track.GetCheckpointPositions();
    const int count = checkpoints.GetQuantity();
    if (count == 0)
        return;
    const int index = std::clamp(mCheckpointIndex, 0, count - 1);
    const float c = float(checkpoints[index]);
    if (l1 >= c) {
        // The crossing time is interpolated within the step. Example: l0 = 95, l1 = 105,
        // checkpoint 100, t0 = 2, dt = 0.5 gives fraction 0.5 and time 2.25 s, so 2250 ms.
        const double fraction = l1 == l0 ? 0.0 : double(c - l0) / double(l1 - l0);
        const int time = SaturatingInt((t0 + dt * fraction) * 1000.0);
        own.AddCheckpointTimeMs(time);
        Post(new RaceCheckpointEvent(mCheckpointIndex, this));
        LogDebug("new checkpoint %i", index + 1);
        // The last checkpoint is the finish line. The controller is handed the finish curve whose
        // start lies nearest the skier, and the run time becomes the interpolated crossing time.
        if (index == count - 1) {
            LogDebug("finish line reached");
            mpController->SetFinished(FindFinishCurve(mpMainBody->mPosition));
            own.SetRunState(RUN_STATE_FINISHED);
            own.SetRaceTimeMs(time);
            Post(new RaceStoppedEvent(this, mspOwnRun));
        }
        ++mCheckpointIndex;
    }
}

void Skier::PlaceBackAfterFall()
{
    const Track& track = mpRaceMode->GetTrack();
    const SegmentedCurve& curve = *track.GetTrackCurve();
    // Puts the skier back at the point on the track curve closest to where it fell, 0.5 above the
    // terrain. It faces along the curve's tangent there and moves at five times that tangent.
    const float u = curve.GetClosestTime(mFallPosition);
    Vector3 position = curve.GetPositionAtTime(u);
    position.y = TerrainHeight(track.GetHeightMap(), position.x, position.z) + 0.5f;
    Vector3 direction;
    if (!curve.GetTangent(u, direction))
        direction = mpMainBody->mOrientation.GetColumn(2);
    mpController->PlaceAndSettle(position, direction * 5.0f, MakeFrameFromDirection(direction));
}

int Skier::SelectCameraMode(int mode)
{
    if (!mspFollowCamera)
        return 0;
    // A negative mode wraps to 1 and a mode above 1 to 0. Without a follow camera only mode 0 is
    // left.
    if (mode < 0)
        return 1;
    if (mode > 1)
        return 0;
    return mode;
}

Du3::Camera* Skier::GetActiveCamera()
{
    // The start camera is shown while the run waits to start, the replay camera while the skier
    // lies fallen, and the follow camera otherwise.
    if (!mStarted && GetRunState() == RUN_STATE_RUNNING && mspStartCamera)
        return mspStartCamera;
    if (IsFallen())
        return mspReplayCamera;
    return mspFollowCamera;
}

Du3::Camera* Skier::GetReplayCamera()
{
    return mspReplayCamera;
}

void Skier::BeamToCheckpoint()
{
    if (!mpController)
        return;
    const Track& track = mpRaceMode->GetTrack();
    const TArray<int>& checkpoints = track.GetCheckpointPositions();
    const SegmentedCurve* curve = track.GetTrackCurve();
    // Without checkpoints there is nothing to beam to.
    if (checkpoints.IsEmpty() || !curve)
        return;
    // Targets 0.4 before the current checkpoint, wrapped into the curve's length. A skier already
    // past that point goes to 0.4 before the curve's end instead. Example: with length 1000 and
    // checkpoint 1200, s = 799.6.
    const int i = std::clamp(mCheckpointIndex % checkpoints.GetQuantity(), 0, checkpoints.GetQuantity() - 1);
    const float length = curve->GetLength();
    float s = float(checkpoints[i]) - 0.4f;
    while (length > 0.0f && s > length)
        s -= length;
    if (curve->GetClosestLength(GetPosition(), false) > s)
        s = length - 0.4f;
    LogInfo(AvatarLog(), "Beamed to: %f", double(s));
    SetPose(MakeFrameFromDirection(DirectionAt(*curve, s, mpMainBody->mOrientation.GetColumn(2))),
            curve->GetPosition(s));
}

void Skier::BeamBack()
{
    if (!mpController)
        return;
    const Track& track = mpRaceMode->GetTrack();
    const SegmentedCurve* curve = track.GetTrackCurve();
    if (!curve)
        return;
    // Moves 30 back along the curve from the closest point, but never below the curve's start, and
    // drops the skier onto the terrain there.
    const float s = std::max(curve->GetClosestLength(GetPosition(), true) - 30.0f, 0.0f);
    Vector3 position = curve->GetPosition(s);
    position.y = TerrainHeight(track.GetHeightMap(), position.x, position.z);
    SetPose(MakeFrameFromDirection(DirectionAt(*curve, s, mpMainBody->mOrientation.GetColumn(2))), position);
}

int Skier::GetDistance()
{
    return SaturatingInt(mPathLength);
}

Vector3 Skier::GetPosition()
{
    if (!mVisible || !mpMainBody)
        return Vector3(0.0f, 0.0f, 0.0f);
    return mpMainBody->mPosition;
}

int Skier::GetTrackDistance()
{
    return SaturatingInt(mTrackDistance);
}

void Skier::OnImpulse(RigidBodyP2* body, RigidBodyP2* other, const Vector3&, const Vector3& impulse, int)
{
    if (!mpController)
        return;
    // Dividing the impulse by a mass gives a velocity change. While fallen, a change of at least 1
    // for ski 1's mass separates ski 1 when it is the body hit, or ski 2 when it is the other.
    // Otherwise, a hit on the main body whose change exceeds 1 makes the skier fall.
    const float strength = impulse.Length();
    if (IsFallen()) {
        if (strength >= mpSki1Body->mMass) {
            if (body == mpSki1Body)
                mpController->SetSki1Separated(true);
            else if (other == mpSki2Body)
                mpController->SetSki2Separated(true);
        }
        return;
    }
    if (other == mpMainBody && strength > mpMainBody->mMass)
        FallAndFreeze();
}

void Skier::FallAndFreeze()
{
    if (!mpController)
        return;
    mpController->Fall();
    // The fall position and run time are what PlaceBackAfterFall and the fall timer in
    // ApplyRaceRules read.
    mFallPosition = GetPosition();
    mFallTime = GetRunTime();
}

SegmentedCurve* Skier::FindFinishCurve(const Vector3& point) const
{
    // Picks the finish curve whose start point lies nearest by squared distance, keeping the first
    // on a tie. Returns null when there are no finish curves.
    SegmentedCurve* nearest = nullptr;
    float best = 0.0f;
    for (const Du3::Pointer<SegmentedCurve>& curve : mFinishCurves) {
        const float distance = (curve->GetPosition(0.0f) - point).SquaredLength();
        if (!nearest || distance < best) {
            nearest = curve;
            best = distance;
        }
    }
    return nearest;
}

void Skier::AddListener(InterfaceP2* listener)
{
    if (mspWorld)
        mspWorld->AddInterface(listener);
}
