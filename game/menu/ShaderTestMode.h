#pragma once

#include "platform/effects/DebugCamera.h"
#include "platform/engine/Mode.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <memory>

// The developer mode "shadertestmode": the ground scene "scene/gro/gro" under a directional light
// with a shadow map, seen through a free-flying debug camera, and a line "fps: N" in the log once
// a second (the updates of the second before). It has no GUI and never leaves itself. The scene
// is built on the first Update; without the file or its "trackShape" the mode logs one error and
// draws its background alone.
class ShaderTestMode : public Mode {
public:
    ShaderTestMode() = default;
    ~ShaderTestMode() override;

    void Update(double dt) override;
    void Draw() override;

    Du3::Node* GetScene() const { return mspScene; }
    DebugCamera* GetDebugCamera() const { return mpDebugCamera.get(); }

private:
    void CreateScene();

    bool mSceneBuilt = false;
    Du3::Pointer<Du3::Node> mspScene;
    std::unique_ptr<DebugCamera> mpDebugCamera;
    int mFrameCount = 0;
    int mLastReportSecond = 0;
};
