/*
 * Registers a factory for the shader test mode in the game mode table during static
 * initialization, and runs the mode. The first Update loads the scene, finds its track mesh, and
 * attaches a debug camera, a directional light and a shadow map effect. Each later Update moves
 * the camera, advances the scene and counts frames for a log line about once a second. Draw
 * renders the scene through the debug camera.
 */
#include "game/menu/ShaderTestMode.h"

#include "game/app/GameModeTable.h"
#include "game/menu/DeveloperModeScene.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

#include <cmath>
#include <limits>

using namespace Du3;

namespace {

constexpr const char* kMode = "ShaderTestMode";
constexpr const char* kSceneFile = "scene/gro/gro";

Mode* MakeShaderTestMode()
{
    return new ShaderTestMode;
}

// The comma expression stores the factory during static initialization; the bool exists only so
// that the store runs.
const bool gRegistered = (GameModeTable::Get().makeShaderTestMode = &MakeShaderTestMode, true);

} // namespace

ShaderTestMode::~ShaderTestMode() = default;

void ShaderTestMode::CreateScene()
{
    Pointer<Node> scene = DeveloperModeScene::LoadFirst<Node>(kMode, kSceneFile);
    if (!scene)
        return;
    auto* track = DeveloperModeScene::Find<SlicedMesh>(kMode, scene, kSceneFile, "trackShape");
    if (!track)
        return;
    track->GetCuller()->SetViewDistance(500.0f);

    mpDebugCamera = std::make_unique<DebugCamera>(1.0f, 1000.0f);
    scene->AttachChild(mpDebugCamera->GetCamera());

    Pointer<Light> light = new Light(Light::LT_DIRECTIONAL);
    Vector3 direction(0.0f, -1.0f, -1.0f);
    direction.Normalize();
    light->SetDirection(direction);
    light->Diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    light->Specular = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    scene->SetLight(light);

    Pointer<ShadowMapEffect> shadow = new ShadowMapEffect(1024);
    shadow->SetLight(light);
    scene->SetEffect(shadow);

    // Finishing, with the renderer's textures brought up to date before the first frame.
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (renderer)
        renderer->GetTextureManager().Update();
    DeveloperModeScene::FinishScene(scene);
    mspScene = scene;
}

void ShaderTestMode::Update(double dt)
{
    Mode::Update(dt);
    // The flag is set before CreateScene, so a failed build is not retried on every frame.
    if (!mSceneBuilt) {
        mSceneBuilt = true;
        CreateScene();
    }
    // The camera exists only once the track was found, and mspScene is set after it, so this guard
    // also keeps a null camera from being used.
    if (!mspScene)
        return;
    mpDebugCamera->Update(static_cast<float>(dt));
    const double time = DeveloperModeScene::ApplicationTime();
    DeveloperModeScene::UpdateScene(mspScene, time);

    // With mLastReportSecond at 3, a time of 4.2 does not report. A time of 4.5 reports and stores
    // 4.
    if (static_cast<double>(mLastReportSecond) + 1.0 < time) {
        // A clock beyond the int range keeps reporting each frame rather than overflowing.
        mLastReportSecond = time < static_cast<double>(std::numeric_limits<int>::max())
                                ? static_cast<int>(time)
                                : std::numeric_limits<int>::max() - 1;
        // The count covers the updates since the last report, not counting this one, which is
        // added after the reset.
        LogInfo("fps: %d", mFrameCount);
        mFrameCount = 0;
    }
    ++mFrameCount;
}

void ShaderTestMode::Draw()
{
    DeveloperModeScene::DrawThroughDebugCamera(mspScene, mpDebugCamera.get());
}
