#include "tools/viewer/SceneViewer.h"

#include "game/physics/SegmentedCurve.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/InputSystem.h"
#include "platform/image/PngWriter.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace Du3;

namespace {

// Frames of a counted run advance the scene's time by this step, so that they come out the same
// on every run whatever the machine's speed.
constexpr double kFrameStep = 1.0 / 60.0;
// A longer pause (a dragged window, a breakpoint) does not throw the free camera far.
constexpr float kMaxFrameTime = 0.1f;
constexpr std::chrono::milliseconds kShortestFrame{8};

Camera* FindCamera(Spatial* spatial)
{
    if (auto* camera = DynamicCast<Camera>(spatial))
        return camera;
    if (auto* node = DynamicCast<Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            if (Camera* camera = FindCamera(node->GetChild(i)))
                return camera;
        }
    }
    return nullptr;
}

} // namespace

bool SceneViewer::Load(const ViewerSettings& settings)
{
    mSettings = settings;
    mFiles.SetRoot(settings.dataFolder);
    mFiles.SetDataFiles(FileIO::DataFiles::Plain);
    String name = settings.sceneFile;
    const std::string& text = name.Std();
    const std::string extension = StreamLoader::Extension;
    if (text.size() > extension.size() && text.compare(text.size() - extension.size(), extension.size(), extension) == 0)
        name = String(text.substr(0, text.size() - extension.size()));

    // The game's own stream types that the generated scenes hold besides the scene classes: the
    // track's curves (and the replay shots' guide curves and paths).
    SegmentedCurve::RegisterStream();
    SegmentedCurved::RegisterStream();
    Main::Initialize();
    StreamLoader loader;
    if (!loader.Load(name, mFiles, nullptr))
        return false;
    for (const Pointer<Object>& object : loader.GetObjects()) {
        if (auto* spatial = DynamicCast<Spatial>(object.Get())) {
            mspScene = spatial;
            break;
        }
    }
    mSceneFile = name + StreamLoader::Extension;
    if (!mspScene) {
        LogError("scene file '%s' holds no scene", mSceneFile.c_str());
        return false;
    }
    mspSceneCamera = FindCamera(mspScene);
    if (!mspSceneCamera) {
        LogError("scene file '%s' holds no camera", mSceneFile.c_str());
        return false;
    }
    return true;
}

int SceneViewer::Run()
{
    DisplayMode mode;
    mode.width = mSettings.width;
    mode.height = mSettings.height;
    std::unique_ptr<Display> display = Display::Open(mode, "SkiRace scene viewer");
    if (!display)
        return 1;
    int frames = mSettings.frames;
    if (display->IsHeadless() && frames == 0) {
        if (mSettings.pngFile.empty()) {
            LogError("no window to show the scene in: give -frames or -save");
            return 1;
        }
        frames = 1;
    }
    std::unique_ptr<GlRenderer> renderer = GlRenderer::Create(*display);
    if (!renderer)
        return 1;
    std::unique_ptr<SceneRenderer> scene = SceneRenderer::Create(*renderer, mFiles.GetResourceReader());
    if (!scene)
        return 1;
    // Keeps the held keys that the free camera polls.
    InputSystem input;
    scene->SetCamera(mspSceneCamera);
    scene->Bind(mspScene);
    mspScene->UpdateGS(0.0);
    mspScene->UpdateRS();

    // A counted run draws the same frames every time: the keys do not fly the camera there.
    mFlying = frames == 0;
    if (mFlying)
        LogInfo("showing '%s' in a window", mSceneFile.c_str());
    auto last = std::chrono::steady_clock::now();
    double time = 0.0;
    for (int frame = 0; mFlying || frame < frames; ++frame) {
        if (mFlying) {
            const auto now = std::chrono::steady_clock::now();
            const float dt = std::min(std::chrono::duration<float>(now - last).count(), kMaxFrameTime);
            last = now;
            time += dt;
            if (mFreeCamera)
                mFreeCamera->Update(dt);
        } else {
            time = frame * kFrameStep;
        }
        mspScene->UpdateGS(time);
        renderer->BeginScene();
        renderer->SetBackgroundColor(0.0f, 0.0f, 0.0f);
        renderer->ClearBuffers();
        scene->DrawScene(mspScene);
        renderer->EndScene();
        renderer->Present();
        // Told once the first frame from the free camera is out, drawn after it moved by the keys
        // held when it took over.
        if (mFreeCamera && !mFreeCameraShown) {
            mFreeCameraShown = true;
            LogInfo("flying the free camera");
        }
        // Events after the frame, so that the frame saved below is one that was drawn.
        if (display->GetWindow() && !PumpEvents(input, *scene))
            break;
        // Without a swap interval nothing paces the loop: it would take a whole core.
        if (mFlying)
            std::this_thread::sleep_until(last + kShortestFrame);
    }

    if (mSettings.pngFile.empty())
        return 0;
    std::vector<unsigned char> rgba;
    renderer->ReadFrame(rgba);
    std::vector<unsigned char> rgb(rgba.size() / 4 * 3);
    for (size_t pixel = 0; pixel < rgba.size() / 4; ++pixel)
        std::copy_n(&rgba[pixel * 4], 3, &rgb[pixel * 3]);
    return WritePng(String(mSettings.pngFile), renderer->GetWidth(), renderer->GetHeight(), 3, rgb.data()) ? 0 : 1;
}

bool SceneViewer::PumpEvents(InputSystem& input, SceneRenderer& renderer)
{
    SDL_Event event;
    GuiEvent unused;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                return false;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
                return false;
            if (event.type == SDL_KEYDOWN && mFlying)
                FlyFreeCamera(renderer);
            break;
        case SDL_MOUSEMOTION:
            if (mFlying && (event.motion.state & SDL_BUTTON_LMASK)) {
                FlyFreeCamera(renderer);
                mFreeCamera->AddMouseMotion(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
            }
            break;
        default:
            break;
        }
        // The held keys, all released when the window loses the focus (a key let go in another
        // window would stay held).
        input.Translate(event, unused);
    }
    return true;
}

void SceneViewer::FlyFreeCamera(SceneRenderer& renderer)
{
    if (mFreeCamera)
        return;
    // The free camera takes over the scene camera's view: its frustum, place and direction.
    const float* frustum = mspSceneCamera->GetFrustum();
    mFreeCamera = std::make_unique<DebugCamera>(frustum[Camera::VF_DMIN], frustum[Camera::VF_DMAX]);
    Camera* camera = mFreeCamera->GetCamera();
    camera->SetFrustum(frustum[Camera::VF_RMIN], frustum[Camera::VF_RMAX], frustum[Camera::VF_UMIN],
                       frustum[Camera::VF_UMAX], frustum[Camera::VF_DMIN], frustum[Camera::VF_DMAX]);
    const Vector3 direction = mspSceneCamera->GetDVector();
    mFreeCamera->SetOrientation(Math::ATan2(-direction.x, -direction.z),
                                Math::ASin(std::clamp(direction.y, -1.0f, 1.0f)));
    camera->SetLocation(mspSceneCamera->GetLocation());
    renderer.SetCamera(camera);
}
