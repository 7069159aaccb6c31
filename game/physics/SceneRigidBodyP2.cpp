/*
 * Binds a scene node to a body. The constructor stores the node's rotation and offset in the
 * body's frame, and OnPostStep rebuilds the node's world pose and a bound of radius 3 from them.
 */
#include "game/physics/SceneRigidBodyP2.h"

SceneRigidBodyP2::SceneRigidBodyP2(RigidBodyP2* body, TransformSinkP2* node) : mpNode(node), mpBody(body)
{
    Matrix3 bodyTransposed = body->mOrientation.Transpose();
    mRelativeRotation = bodyTransposed * node->GetWorldRotation();
    mOffset = bodyTransposed * (node->GetWorldTranslation() - body->mPosition);
}

void SceneRigidBodyP2::OnPreStep(double /*time*/)
{
}

void SceneRigidBodyP2::OnPostStep(double /*time*/)
{
    Vector3 p = mpBody->mOrientation * mOffset + mpBody->mPosition;
    mpNode->SetWorldTransform(mpBody->mOrientation * mRelativeRotation, p);
    mpNode->SetWorldBound(p, 3.0f);
}
