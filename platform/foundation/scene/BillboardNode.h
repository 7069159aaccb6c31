#pragma once

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"

namespace Du3 {

// A node that turns about its model up axis (y) so that its model z axis faces the camera given
// to AlignTo; the turn is applied by the geometric update, before the children are updated.
class BillboardNode : public Node {
    DU3_DECLARE_STREAM
public:
    explicit BillboardNode(int quantity = 1, int growBy = 1) : Node(quantity, growBy) {}

    // The camera to face from the next UpdateGS on (held; null stops the turning).
    void AlignTo(Camera* camera) { mspCamera = camera; }
    Camera* GetCamera() const { return mspCamera; }

protected:
    void UpdateWorldData(double appTime) override;

private:
    // Not streamed: a stream holds the billboard without its camera.
    Pointer<Camera> mspCamera;
};

} // namespace Du3
