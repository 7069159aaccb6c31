#pragma once

#include "game/physics/GeometricShapeP2.h"
#include "game/physics/ImpulseListenerP2.h"
#include "game/physics/ObjectP2.h"

#include <vector>

// Matrix3 x Vector3 inline for the solver's inner loops: the same products summed in the same
// order as Matrix3::operator*, so the same bits (the golden state hash guards it).
inline Vector3 TransformP2(const Matrix3& m, const Vector3& v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// A simulated body: mass, inertia, pose, momenta, force accumulators, a collision shape and its
// material. Single precision throughout; +y is up.
class RigidBodyP2 : public ObjectP2 {
public:
    // shape is not owned (the collision set owns it). bodyInertia in body coordinates.
    RigidBodyP2(GeometricShapeP2* shape, const Matrix3& bodyInertia, float mass, const Vector3& position,
                const Matrix3& orientation, bool fixed);

    Vector3 GetVelocity() const override { return mMomentum * mInverseMass; }
    Matrix3 GetOrientation() const override { return mOrientation; }
    Vector3 GetPosition() const override { return mPosition; }

    void SetBodyInertia(const Matrix3& bodyInertia);
    // bounds := the shape's box at the current pose (nothing without a shape).
    void UpdateBounds();
    // The listener is not owned.
    void AddImpulseListener(ImpulseListenerP2* listener);
    void NotifyImpulse(RigidBodyP2* other, const Vector3& leverArm, const Vector3& impulse, int feature);
    // a and b are never tested against each other.
    static void ExcludeCollision(RigidBodyP2* a, RigidBodyP2* b);

    // Velocity of the point at lever arm r (point minus position).
    Vector3 PointVelocity(const Vector3& r) const
    {
        Vector3 w = TransformP2(mWorldInverseInertia, mAngularMomentum);
        return mMomentum * mInverseMass + w.Cross(r);
    }
    void ApplyImpulse(const Vector3& r, const Vector3& impulse)
    {
        mAngularMomentum += r.Cross(impulse);
        mMomentum += impulse;
    }
    // Change of the point's velocity along n per unit impulse along n at lever arm r.
    float ImpulseResponse(const Vector3& n, const Vector3& r) const
    {
        return mInverseMass + n.Dot(TransformP2(mWorldInverseInertia, r.Cross(n)).Cross(r));
    }
    // Adds the drag force and torque (after gravity in the world's force stage).
    void ApplyDrag();
    // Moves the body over dt seconds with its current momenta.
    void Integrate(float dt);

    GeometricShapeP2* mpShape;
    Matrix3 mBodyInertia;
    float mMass;
    float mRestitution = 0.0f;
    float mSlideFriction = 0.0f;
    float mStickSpeed = 0.0f;
    float mLinearDrag = 0.0f;
    float mAngularDrag = 0.0f;
    Matrix3 mOrientation;
    Vector3 mPosition;
    Vector3 mMomentum;
    Vector3 mAngularMomentum;
    Vector3 mForce;
    Vector3 mTorque;
    Matrix3 mWorldInverseInertia;
    Matrix3 mOrientationTransposed;
    Matrix3 mInverseBodyInertia;
    float mInverseMass;
    std::vector<ImpulseListenerP2*> mImpulseListeners;
    float mRestTime = 0.0f;
    // The world's body group 0 to 3 (see SystemP2).
    int mGroup = 1;
    bool mAsleep = false;
    bool mFixed;
    bool mNoGravity = false;
    bool mNeverSleeps = false;
    bool mDisabled = false;

private:
    friend class SystemP2;
    // Filed by SystemP2::AddBodies, so that filing it again does nothing.
    bool mFiled = false;
};
