/*
 * Each copy is held in a plain node turned about y by the drawn angle.
 */
#include "platform/effects/EcoCompoundsGroup.h"

Du3::Pointer<Du3::Node> EcoCompoundsGroup::MakeHolder(float turn)
{
    Du3::Pointer<Du3::Node> holder = new Du3::Node;
    holder->SetLocalRotate(Matrix3::RotationY(turn));
    return holder;
}
