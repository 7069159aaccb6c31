/*
 * Keeps a body's derived state in step with its pose. The constructor and SetBodyInertia derive
 * the inverse mass, the inverse body inertia and the world inverse inertia. Integrate moves
 * position and orientation by the momenta, then refreshes those matrices and the bounds. ApplyDrag
 * adds to the force and torque accumulators. The world inverse inertia is built from
 * mOrientationTransposed, so that transpose must match mOrientation first.
 */
#include "game/physics/RigidBodyP2.h"

RigidBodyP2::RigidBodyP2(GeometricShapeP2* shape, const Matrix3& bodyInertia, float mass, const Vector3& position,
                         const Matrix3& orientation, bool fixed)
    : mpShape(shape), mBodyInertia(bodyInertia), mMass(mass), mOrientation(orientation), mPosition(position),
      mInverseMass(1.0f / mass), mFixed(fixed)
{
    // Needed before the next line, which forms the world inverse inertia as R times the inverse
    // body inertia times this transpose.
    mOrientationTransposed = mOrientation.Transpose();
    mInverseBodyInertia = mBodyInertia.Inverse();
    mWorldInverseInertia = mOrientation * mInverseBodyInertia * mOrientationTransposed;
    UpdateBounds();
}

void RigidBodyP2::SetBodyInertia(const Matrix3& bodyInertia)
{
    mBodyInertia = bodyInertia;
    mInverseBodyInertia = bodyInertia.Inverse();
    mWorldInverseInertia = mOrientation * mInverseBodyInertia * mOrientationTransposed;
}

void RigidBodyP2::UpdateBounds()
{
    if (mpShape)
        mpShape->GetBounds(mPosition, mOrientation, mBounds);
    else
        mBounds.min = mBounds.max = mPosition;
}

void RigidBodyP2::AddImpulseListener(ImpulseListenerP2* listener)
{
    mImpulseListeners.push_back(listener);
}

void RigidBodyP2::NotifyImpulse(RigidBodyP2* other, const Vector3& leverArm, const Vector3& impulse, int feature)
{
    for (ImpulseListenerP2* listener : mImpulseListeners)
        listener->OnImpulse(this, other, leverArm, impulse, feature);
}

void RigidBodyP2::ExcludeCollision(RigidBodyP2* a, RigidBodyP2* b)
{
    a->mCollisionExclusions.push_back(b);
    b->mCollisionExclusions.push_back(a);
}

void RigidBodyP2::ApplyDrag()
{
    // The force is the speed squared times the coefficient, against the velocity. s is the length
    // that Normalize returns, and v is left a unit vector. For example, speed 3 and drag 0.5 give
    // a force of 4.5.
    if (mLinearDrag != 0.0f) {
        Vector3 v = mMomentum * mInverseMass;
        float s = v.Normalize();
        mForce += v * (-s * s * mLinearDrag);
    }
    if (mAngularDrag != 0.0f) {
        // The magnitude comes from the angular velocity w, but the direction from the angular
        // momentum.
        Vector3 w = mWorldInverseInertia * mAngularMomentum;
        float s = w.Length();
        Vector3 u = mAngularMomentum.Normalized();
        mTorque += u * (-s * s * mAngularDrag);
    }
}

void RigidBodyP2::Integrate(float dt)
{
    Vector3 v = mMomentum * mInverseMass;
    mPosition += v * dt;

    Vector3 w = mWorldInverseInertia * mAngularMomentum;
    // This is the squared rotation angle of the step, compared with PI squared so no square root
    // is needed. For example, 10 rad/s over 0.5 s is 5 rad, which is past PI, so the spin is
    // stopped.
    float a2 = w.SquaredLength() * dt * dt;
    if (a2 > Math::PI * Math::PI) {
        // More than half a turn in one step cannot be integrated meaningfully: stop the spin.
        mAngularMomentum = Vector3::Zero();
    } else if (a2 > 0.0f) {
        float length = w.Length();
        Vector3 axis = w / length;
        // Left-multiplying turns the body about a world-space axis.
        mOrientation = Matrix3::FromAxisAngle(axis, length * dt) * mOrientation;
        // Repeated products let the matrix drift, so it is re-orthonormalized once its determinant
        // is 0.03 away from 1.
        if (Math::FAbs(mOrientation.Determinant() - 1.0f) > 0.03f)
            mOrientation.Orthonormalize();
    }
    mOrientationTransposed = mOrientation.Transpose();
    mWorldInverseInertia = mOrientation * mInverseBodyInertia * mOrientationTransposed;
    UpdateBounds();
}
