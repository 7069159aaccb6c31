#pragma once

#include "platform/foundation/object/Object.h"
#include "platform/foundation/object/Pointer.h"
#include "runtime/String.h"

#include <vector>

class DebugCamera;

namespace Du3 {
class Camera;
class Spatial;
} // namespace Du3

// The steps the developer modes share: files read at once, a scene finished, updated and drawn.
// Each mode names itself (its class name) in the errors it logs.
namespace DeveloperModeScene {

// The renderer's background colour in the developer modes.
constexpr float kBackground[3] = {0.3f, 0.3f, 0.5f};

// The top-level objects of the scene file NAME (NAME.wmof), read at once through the engine's
// file access. False when there are none: a missing file is one logged error naming it; a file
// the loader refuses is logged by the loader.
bool LoadObjects(const char* mode, const String& name, std::vector<Du3::Pointer<Du3::Object>>& objects);
// The file's first object when it is of the type; null otherwise (one logged error).
Du3::Pointer<Du3::Object> LoadFirstObject(const char* mode, const String& name, const Du3::Rtti& type);
template <class T>
Du3::Pointer<T> LoadFirst(const char* mode, const String& name)
{
    Du3::Pointer<Du3::Object> object = LoadFirstObject(mode, name, T::TYPE);
    return Du3::Pointer<T>(static_cast<T*>(object.Get()));
}

// The object of that name below root when it is of the type; null otherwise, with one logged error
// naming it and what it was looked for in.
Du3::Object* FindObject(const char* mode, Du3::Object* root, const String& where, const String& name,
                        const Du3::Rtti& type);
template <class T>
T* Find(const char* mode, Du3::Object* root, const String& where, const String& name)
{
    return static_cast<T*>(FindObject(mode, root, where, name, T::TYPE));
}

// The renderer's background colour, and the scene bound to the renderer and the sound renderer
// (whichever the running system has).
void FinishScene(Du3::Spatial* scene);
// The scene's geometric state at that time (its controllers run), then its render state.
void UpdateScene(Du3::Spatial* scene, double time);
// A new wireframe state with wireframe off, set as the scene's global state.
void SetWireframeOff(Du3::Spatial* scene);
// One frame on the background colour: the scene through the camera when there are both (a mode
// without its scene draws the background alone).
void Draw(Du3::Spatial* scene, Du3::Camera* camera);
// The same through the debug camera's camera (the eco and shader test modes' Draw).
void DrawThroughDebugCamera(Du3::Spatial* scene, const DebugCamera* camera);
// The running system's application time (0 without one).
double ApplicationTime();

} // namespace DeveloperModeScene
