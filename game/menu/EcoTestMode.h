#pragma once

#include "platform/effects/DebugCamera.h"
#include "platform/engine/Mode.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <memory>

// The developer mode "ecotestmode": the ground scene "scene/gro/gro" seen through a free-flying
// debug camera (the keyboard flies it). It has no GUI and never leaves itself. The scene is built
// on the first Update; without the file the mode logs one error and draws its background alone.
class EcoTestMode : public Mode {
public:
    EcoTestMode() = default;
    ~EcoTestMode() override;

    void Update(double dt) override;
    void Draw() override;

    Du3::Node* GetScene() const { return mspScene; }
    DebugCamera* GetDebugCamera() const { return mpDebugCamera.get(); }

private:
    void CreateScene();

    bool mSceneBuilt = false;
    Du3::Pointer<Du3::Node> mspScene;
    std::unique_ptr<DebugCamera> mpDebugCamera;
};
