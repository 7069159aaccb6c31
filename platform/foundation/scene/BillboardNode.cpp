#include "platform/foundation/scene/BillboardNode.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(BillboardNode, "BillboardNode", Node)

void BillboardNode::UpdateWorldData(double appTime)
{
    Spatial::UpdateWorldData(appTime);
    if (mspCamera) {
        // The camera in this node's model space; the turn about y brings +z towards it.
        Vector3 camera = mWorld.ApplyInverse(mspCamera->GetLocation());
        if (camera.x != 0.0f || camera.z != 0.0f) {
            float angle = Math::ATan2(camera.x, camera.z);
            mWorld.SetRotate(mWorld.GetRotate() * Matrix3::RotationY(angle));
        }
    }
    UpdateChildrenGS(appTime);
}

} // namespace Du3
