#pragma once

#include "platform/effects/DebugCamera.h"
#include "platform/engine/FileIO.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Spatial.h"
#include "runtime/String.h"

#include <memory>
#include <string>

class InputSystem;
class SceneRenderer;

// What the viewer is asked to show and how.
struct ViewerSettings {
    std::string dataFolder;  // the installation folder whose files the scene and its textures name
    String sceneFile;        // a data file name, with or without ".wmof"
    int width = 1024;
    int height = 768;
    int frames = 0;          // 0: until the window is closed or Escape is pressed
    std::string pngFile;     // where the last frame drawn is saved (empty: not saved)
};

// A development program's core: loads one scene file through the engine's file access (plain
// data files) and draws it with the scene-graph renderer from the scene's own camera. In a window,
// the keys and a drag with the left mouse button fly a free camera that starts where the scene's
// camera stands. For a set number of frames it runs the same way on a window or headless. The last
// frame drawn can be saved as a PNG.
class SceneViewer {
public:
    // Loads the scene and finds its camera (the first one in the graph, depth first). False after
    // one logged error.
    bool Load(const ViewerSettings& settings);
    // Opens the display and draws until done; the program's exit code (0 when all went well).
    int Run();

private:
    // Takes the window's events; false once the window is closed or Escape pressed.
    bool PumpEvents(InputSystem& input, SceneRenderer& renderer);
    void FlyFreeCamera(SceneRenderer& renderer);

    ViewerSettings mSettings;
    FileIO mFiles;
    String mSceneFile; // the data file name, for messages
    Du3::Pointer<Du3::Spatial> mspScene;
    Du3::Pointer<Du3::Camera> mspSceneCamera;
    std::unique_ptr<DebugCamera> mFreeCamera;
    bool mFlying = false; // the input moves the free camera (a run until closed)
    bool mFreeCameraShown = false;
};
