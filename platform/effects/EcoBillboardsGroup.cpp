/*
 * Each copy is held in a billboard node, and the drawn turn goes unused.
 */
#include "platform/effects/EcoBillboardsGroup.h"

#include "platform/foundation/scene/BillboardNode.h"

Du3::Pointer<Du3::Node> EcoBillboardsGroup::MakeHolder(float)
{
    return new Du3::BillboardNode;
}
