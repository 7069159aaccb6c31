/*
 * Runs the ground-scene developer mode. The first Update loads the scene and makes a debug camera
 * attached to it. Later Updates fly the camera by dt and update the scene at the application time,
 * and Draw renders through the debug camera.
 */
#include "game/menu/EcoTestMode.h"

#include "game/app/GameModeTable.h"
#include "game/menu/DeveloperModeScene.h"

using namespace Du3;

namespace {

constexpr const char* kMode = "EcoTestMode";

Mode* MakeEcoTestMode()
{
    return new EcoTestMode;
}

const bool gRegistered = (GameModeTable::Get().makeEcoTestMode = &MakeEcoTestMode, true);

} // namespace

EcoTestMode::~EcoTestMode() = default;

void EcoTestMode::CreateScene()
{
    Pointer<Node> scene = DeveloperModeScene::LoadFirst<Node>(kMode, "scene/gro/gro");
    if (!scene)
        return;
    // The camera is made only after the scene has loaded, so mpDebugCamera is set whenever
    // mspScene is; Update relies on this.
    mpDebugCamera = std::make_unique<DebugCamera>(1.0f, 400.0f);
    Camera* camera = mpDebugCamera->GetCamera();
    camera->SetLocation(Vector3(0.0f, 0.0f, 0.0f));
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    scene->AttachChild(camera);
    DeveloperModeScene::SetWireframeOff(scene);
    DeveloperModeScene::FinishScene(scene);
    mspScene = scene;
}

void EcoTestMode::Update(double dt)
{
    Mode::Update(dt);
    if (!mSceneBuilt) {
        mSceneBuilt = true;
        CreateScene();
    }
    if (!mspScene)
        return;
    mpDebugCamera->Update(static_cast<float>(dt));
    DeveloperModeScene::UpdateScene(mspScene, DeveloperModeScene::ApplicationTime());
}

void EcoTestMode::Draw()
{
    DeveloperModeScene::DrawThroughDebugCamera(mspScene, mpDebugCamera.get());
}
