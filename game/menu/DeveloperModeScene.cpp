/*
 * Helpers the developer modes share; each uses the running KroSystem only when it exists. They
 * load a scene file's objects and check the type of the first one, find a named object, bind a
 * finished scene to the renderer and sound renderer, update it, and draw a frame. The modes shown
 * call LoadFirst, Find, SetWireframeOff and FinishScene once, then UpdateScene and Draw every
 * frame.
 */
#include "game/menu/DeveloperModeScene.h"

#include "platform/effects/DebugCamera.h"
#include "platform/engine/FileIO.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Spatial.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundNode.h"
#include "runtime/Log.h"

using namespace Du3;

namespace DeveloperModeScene {

namespace {

SceneRenderer* Renderer()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
}

} // namespace

bool LoadObjects(const char* mode, const String& name, std::vector<Pointer<Object>>& objects)
{
    // The vector is cleared first, so every failing return leaves it empty.
    objects.clear();
    const FileIO& files = KroSystem::GetFileIO();
    if (!files.FileExists(name + StreamLoader::Extension)) {
        LogError("%s: missing file %s%s", mode, name.c_str(), StreamLoader::Extension);
        return false;
    }
    StreamLoader loader;
    if (!loader.Load(name, files, nullptr))
        return false;
    objects = loader.GetObjects();
    if (objects.empty()) {
        LogError("%s: %s%s holds no object", mode, name.c_str(), StreamLoader::Extension);
        return false;
    }
    return true;
}

Pointer<Object> LoadFirstObject(const char* mode, const String& name, const Rtti& type)
{
    std::vector<Pointer<Object>> objects;
    if (!LoadObjects(mode, name, objects))
        return nullptr;
    // Only the first object is checked. A null first object gets the same error as one of the
    // wrong type.
    if (!objects.front() || !objects.front()->IsDerived(type)) {
        LogError("%s: %s%s does not begin with a %s", mode, name.c_str(), StreamLoader::Extension, type.GetName());
        return nullptr;
    }
    return objects.front();
}

Object* FindObject(const char* mode, Object* root, const String& where, const String& name, const Rtti& type)
{
    // A null root is reported the same way as a name that is not found.
    Object* found = root ? root->GetObjectByName(name) : nullptr;
    if (!found || !found->IsDerived(type)) {
        LogError("%s: %s has no %s %s", mode, where.c_str(), type.GetName(), name.c_str());
        return nullptr;
    }
    return found;
}

void FinishScene(Spatial* scene)
{
    if (SceneRenderer* renderer = Renderer()) {
        renderer->GetRenderer().SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
        renderer->Bind(scene);
    }
    // Sound is bound only when the system has a sound renderer; the graphics binding above does
    // not depend on it.
    if (SoundRenderer* sound = KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr)
        SoundNode::BindAll(scene, *sound);
}

void UpdateScene(Spatial* scene, double time)
{
    scene->UpdateGS(time, true);
    scene->UpdateRS();
}

void SetWireframeOff(Spatial* scene)
{
    Pointer<WireframeState> wireframe = new WireframeState;
    wireframe->Enabled = false;
    scene->SetGlobalState(wireframe);
}

void Draw(Spatial* scene, Camera* camera)
{
    SceneRenderer* renderer = Renderer();
    if (!renderer)
        return;
    GlRenderer& frame = renderer->GetRenderer();
    // The frame is begun, cleared to the background and ended even without a scene or camera. So a
    // mode whose scene failed still shows the background every frame.
    frame.BeginScene();
    frame.SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
    frame.ClearBuffers();
    if (scene && camera) {
        renderer->SetCamera(camera);
        renderer->DrawScene(scene);
    }
    frame.EndScene();
}

void DrawThroughDebugCamera(Spatial* scene, const DebugCamera* camera)
{
    Draw(scene, camera ? camera->GetCamera() : nullptr);
}

double ApplicationTime()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->GetApplicationTime() : 0.0;
}

} // namespace DeveloperModeScene
