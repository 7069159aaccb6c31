/*
 * Gives the three shared array kinds their type records and stream factory registration.
 */
#include "platform/foundation/scene/SharedArray.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(Vector3Array, "Vector3Array", Object)
DU3_IMPLEMENT_STREAM(Vector2Array, "Vector2Array", Object)
DU3_IMPLEMENT_STREAM(IntArray, "IntArray", Object)

} // namespace Du3
