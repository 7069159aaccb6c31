/*
 * Runs a developer test scene. On the first Update, CreateScene loads the biker scene, takes the
 * skeleton's mixer, registers the fall animations, and attaches a camera and a point light. Later
 * Updates turn and move the camera from its yaw, pitch, dolly and lift rates, then update the
 * scene at the application time.
 */
#include "game/menu/BoneTestMode.h"

#include "game/app/GameModeTable.h"
#include "game/menu/DeveloperModeScene.h"
#include "platform/engine/Event.h"
#include "platform/engine/KeyEvent.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Light.h"
#include "runtime/Log.h"

using namespace Du3;

namespace {

constexpr const char* kMode = "BoneTestMode";
constexpr const char* kSceneFile = "scene/bike";

Mode* MakeBoneTestMode()
{
    return new BoneTestMode;
}

// The comma expression stores the factory in the game's mode table during static initialisation;
// the bool exists only to make that run.
const bool gRegistered = (GameModeTable::Get().makeBoneTestMode = &MakeBoneTestMode, true);

} // namespace

BoneTestMode::~BoneTestMode() = default;

void BoneTestMode::CreateScene()
{
    Pointer<Node> scene = DeveloperModeScene::LoadFirst<Node>(kMode, kSceneFile);
    if (!scene)
        return;
    auto* skeleton = DeveloperModeScene::Find<Bone>(kMode, scene, kSceneFile, "bkn_c");
    Mixer* mixer = skeleton ? skeleton->GetMixer() : nullptr;
    // Find has already logged a missing skeleton, so only a found skeleton without a mixer logs
    // here. Either way mspScene stays null and the mode draws its background alone.
    if (!mixer) {
        if (skeleton)
            LogError("%s: the skeleton bkn_c of %s has no mixer", kMode, kSceneFile);
        return;
    }
    mspMixer = mixer;
    // LoadFirst logs an animation file that fails to load, and the loop skips it; the other
    // animations are still registered.
    for (const char* name : kAnimations) {
        if (Pointer<Animation> animation = DeveloperModeScene::LoadFirst<Animation>(kMode, name))
            mspMixer->RegisterAnimation(animation);
    }

    mspCamera = new PerspectiveCamera;
    mYaw = mYawRate = mPitch = mPitchRate = mDollyRate = mLiftRate = 0.0f;
    mCameraLocation = Vector3(0.0f, 0.2f, 10.0f);
    mspCamera->SetLocation(mCameraLocation);
    mspCamera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    scene->AttachChild(mspCamera);

    Pointer<Light> light = new Light(Light::LT_POINT);
    light->SetLocation(Vector3(100.0f, 100.0f, 100.0f));
    light->Diffuse = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
    scene->SetLight(light);

    DeveloperModeScene::SetWireframeOff(scene);
    DeveloperModeScene::FinishScene(scene);
    mspScene = scene;
}

void BoneTestMode::Update(double dt)
{
    Mode::Update(dt);
    // The flag is set before building, so a failed build is not retried every frame.
    if (!mSceneBuilt) {
        mSceneBuilt = true;
        CreateScene();
    }
    if (!mspScene)
        return;
    const float step = static_cast<float>(dt);
    mYaw += mYawRate * step;
    mPitch += mPitchRate * step;
    const Matrix3 yaw = Matrix3::RotationY(mYaw);
    // Dolly moves 5 units a second per unit of rate along the turned third column: rate 1 over a
    // 0.1 s step moves 0.5 units. Lift moves the same way along the y axis.
    mCameraLocation += yaw.GetColumn(2) * (5.0f * mDollyRate * step);
    mCameraLocation.y += 5.0f * mLiftRate * step;
    // The camera looks along the first column of the turned frame, with the second as up and the
    // third pointing to its left.
    const Matrix3 frame = yaw * Matrix3::RotationX(mPitch);
    mspCamera->SetAxes(-frame.GetColumn(2), frame.GetColumn(1), frame.GetColumn(0));
    mspCamera->SetLocation(mCameraLocation);
    DeveloperModeScene::UpdateScene(mspScene, DeveloperModeScene::ApplicationTime());
}

void BoneTestMode::Draw()
{
    DeveloperModeScene::Draw(mspScene, mspCamera);
}

bool BoneTestMode::HandleEvent(const Event& event)
{
    // The base Mode sees every event first. Non-key events keep its answer; every key event is
    // reported as used.
    const bool used = Mode::HandleEvent(event);
    if (!event.IsDerived(KeyEvent::TYPE))
        return used;
    mPitchRate = 0.0f;
    mLiftRate = 0.0f;
    return true;
}
