#pragma once

#include "game/physics/CameraP2.h"

#include <memory>

// The follow camera: about 2.1 units from a point 0.8 above the subject, behind it along its
// heading (its z axis, or more and more its velocity once faster than 15 units per second) and
// a little above, closing 1/21 of the distance to that place every step.
class GameCameraP2 : public CameraP2 {
public:
    // A camera over the subject's world (subject must not be null), its controller made with the
    // frustum's ratio (up over right extent), near and far, attached to the render camera, and the
    // camera added to the world's listeners. The caller owns the camera.
    static std::unique_ptr<GameCameraP2> Create(Du3::Camera* renderCamera, SystemP2& world, RigidBodyP2* subject,
                                                float ratio, float near, float far);

    // The arguments are not used: every step moves the camera by the same share.
    void ComputePose(double stepStart, float stepLength) override;

    static constexpr float kLookAtHeight = 0.8f;
    // Speed (units per second) above which the velocity turns the heading.
    static constexpr float kVelocityHeadingSpeed = 15.0f;
    static constexpr float kDistance = 2.1f;
    // The single-precision value nearest 1/21: the share of the way the camera moves per step.
    static constexpr float kFollowShare = 0.04761905f;

private:
    GameCameraP2(SystemP2& world, RigidBodyP2* subject) : CameraP2(world, subject) {}
};
