#pragma once

#include "game/physics/CollisionSetP2.h"
#include "game/physics/InterfaceP2.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/effects/DebugCamera.h"
#include "platform/engine/Mode.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "runtime/String.h"

#include <memory>

class BalanceManipulatorP2;
class GameCameraP2;
class HeightMapTriMeshP2;
class PhysicsDebugDraw;
class RagDollP2;
class RigidBodyP2;
class SkierPhysics;
class SystemP2;

// Loads the skier animation "scene/skier/ani/" + name and registers it with the mixer; answers the
// mixer's animation count afterwards (0 without a mixer). A missing or unreadable file registers
// nothing (logged).
int LoadSkierAnimation(Du3::Mixer* mixer, const String& name);

// The developer mode "physicstestmode": the skier's physics on the ground scene "scene/gro/gro" —
// the track's height map, the dressed skier, the follow camera and the physics debug drawing. Keys
// (engine key codes of the keyboard): left 14, right 12, up 13 (the first press places the skier at
// the start and starts it; every press and release is accelerate), down 15 brake, Return 17 the
// finish glide, Backspace 18 places the skier in front of the debug camera, F3 (2) pause, F4 (3) and
// F5 (4) halve and double the time scale, F8 (7) the other camera. The clock starts paused and the
// world steps only once the skier has left its idle state. It has no GUI and never leaves itself.
//
// The scene is built on the first Update. A missing scene or "trackShape" is one logged error and
// the mode draws its background alone; without the skier (or its skeleton) the ground is shown and
// the keys do nothing; without "finish_curveShape1" the finish key does nothing.
class PhysicsTestMode : public Mode, public InterfaceP2 {
public:
    static constexpr const char* kSceneFile = "scene/gro/gro";
    static constexpr const char* kSkierFile = "scene/skier/skier";
    static constexpr const char* kFinishCurve = "finish_curveShape1";
    // The key codes of the table.
    enum : int {
        KEY_PAUSE = 2, KEY_SLOWER = 3, KEY_FASTER = 4, KEY_CAMERA = 7, KEY_RIGHT = 12, KEY_ACCELERATE = 13,
        KEY_LEFT = 14, KEY_BRAKE = 15, KEY_FINISH = 17, KEY_PLACE = 18,
    };
    // One frame advances the clock by at most this (seconds, after the time scale).
    static constexpr double kMaxFrameTime = 0.1;
    // The world's step (seconds).
    static constexpr float kStep = 0.01f;
    // Where the first start key puts the skier; key 18 puts it this far ahead of the debug camera.
    static constexpr Vector3 kStartPosition{0.0f, -2.0f, -3.0f};
    static constexpr float kPlaceDistance = 4.0f;

    PhysicsTestMode() = default;
    ~PhysicsTestMode() override;

    void Update(double dt) override;
    // Through the debug camera in camera mode 0, else through the follow camera.
    void Draw() override;
    bool HandleEvent(const Event& event) override;

    void OnPreStep(double /*time*/) override {}
    void OnPostStep(double /*time*/) override {}

    // The scene of the mode (run once, from the first Update).
    void CreateScene();
    // The skier animations into the skeleton's mixer: the 36 "h%ul%us%uz%uk%u" (z 1), the 9
    // "j%ul%u", the 6 "ziel_c_0%u" and the 3 "start_c_0%u", recording the groups' first indices.
    void RegisterAnimations();
    // The mode's own avatar builder: the copy of the template itself is the avatar (named "male",
    // the skeleton where it is), without the female body, the menu parts and the shadow; the dress
    // pointed at the ".dds" files of the dress index (or dress name) and the shirt, the helmet at the
    // helmet's; the race ski and pole hung in pairs on the feet and hands. Bound to the renderer.
    // Null without a template (logged). The mode builds a male race avatar (kind 0, use 0); the
    // equipment is not dressed.
    static Du3::Pointer<Du3::Node> CreateAvatarNode(Du3::Node* templateNode, int kind, int use, int dressIndex,
                                                    int equipmentIndex, const String& dressName,
                                                    const String& equipmentName, const String& shirtName,
                                                    const String& helmetName);
    // A new physics world for the skier on the scene's track, replacing any earlier one.
    void CreateTrackCollision();

    Du3::Node* GetScene() const { return mspScene; }
    Du3::Node* GetSkierNode() const { return mspSkierNode; }
    Du3::Bone* GetSkeleton() const { return mspSkeleton; }
    DebugCamera* GetDebugCamera() const { return mpDebugCamera.get(); }
    Du3::Camera* GetPhysicsCamera() const { return mspPhysicsCamera; }
    SegmentedCurve* GetFinishCurve() const { return mspFinishCurve; }
    SystemP2* GetWorld() const { return mpWorld.get(); }
    SkierPhysics* GetController() const { return mpController; }
    RigidBodyP2* GetMainBody() const { return mpMainBody; }
    RagDollP2* GetRagDoll() const { return mpRagDoll; }
    BalanceManipulatorP2* GetBalance() const { return mpBalance; }
    PhysicsDebugDraw* GetDebugDraw() const { return mpDebugDraw.get(); }
    GameCameraP2* GetFollowCamera() const { return mpFollowCamera.get(); }
    int GetGridBase() const { return mGridBase; }
    int GetJumpBase() const { return mJumpBase; }
    int GetFinishBase() const { return mFinishBase; }
    int GetStartBase() const { return mStartBase; }
    int GetLastAnimationIndex() const { return mLastAnimationIndex; }
    double GetTime() const { return mTime; }
    double GetTimeScale() const { return mTimeScale; }
    bool IsPaused() const { return mPaused; }
    bool IsStarted() const { return mStarted; }
    int GetCameraMode() const { return mCameraMode; }

private:
    // Takes the follow camera, the debug drawing, the world and the collision set down, in an order
    // that leaves nothing pointing into what went.
    void DestroyPhysics();

    int mLastAnimationIndex = 0;
    int mGridBase = 0;
    int mJumpBase = 0;
    int mFinishBase = 0;
    int mStartBase = 0;
    bool mSceneBuilt = false;
    double mTimeScale = 1.0;
    Du3::Pointer<Du3::Bone> mspSkeleton;
    std::unique_ptr<DebugCamera> mpDebugCamera;
    Du3::Pointer<Du3::PerspectiveCamera> mspPhysicsCamera;
    int mCameraMode = 0;
    bool mPaused = true;
    double mTime = 0.0;
    Du3::Pointer<Du3::Node> mspScene;
    Du3::Pointer<Du3::Node> mspSkierNode;
    std::unique_ptr<SystemP2> mpWorld;
    // Owned by the world, as are the main body, the rag doll and the balance manipulator.
    SkierPhysics* mpController = nullptr;
    RigidBodyP2* mpMainBody = nullptr;
    RagDollP2* mpRagDoll = nullptr;
    BalanceManipulatorP2* mpBalance = nullptr;
    CollisionSetP2 mCollisionSet;
    std::unique_ptr<PhysicsDebugDraw> mpDebugDraw;
    // Owned by the collision set.
    HeightMapTriMeshP2* mpTrackHeightMap = nullptr;
    std::unique_ptr<GameCameraP2> mpFollowCamera;
    Du3::Pointer<SegmentedCurve> mspFinishCurve;
    bool mStarted = false;
    bool mFinishCurveMissingLogged = false;
};
