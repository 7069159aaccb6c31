#pragma once

#include "platform/engine/Mode.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"

// The developer mode "bonetestmode": the biker scene "scene/bike" with its three fall animations
// registered on the skeleton's mixer, seen from a fixed camera at (0, 0.2, 10) looking along +x.
// It has no GUI and never leaves itself. The scene is built on the first Update; a missing file
// or skeleton is one logged error, and the mode then draws its background alone.
class BoneTestMode : public Mode {
public:
    // The fall animations registered with the skeleton's mixer, in this order.
    static constexpr const char* kAnimations[3] = {"scene/ani_biker_down1", "scene/ani_biker_down2",
                                                   "scene/ani_biker_down3"};

    BoneTestMode() = default;
    ~BoneTestMode() override;

    void Update(double dt) override;
    void Draw() override;
    // Every key event, pressed or released, stops the camera's pitch and lift.
    bool HandleEvent(const Event& event) override;

    Du3::Node* GetScene() const { return mspScene; }
    Du3::Camera* GetCamera() const { return mspCamera; }
    Du3::Mixer* GetMixer() const { return mspMixer; }

private:
    void CreateScene();

    bool mSceneBuilt = false;
    Du3::Pointer<Du3::Node> mspScene;
    Du3::Pointer<Du3::PerspectiveCamera> mspCamera;
    float mYaw = 0.0f;
    float mYawRate = 0.0f;
    float mPitch = 0.0f;
    float mPitchRate = 0.0f;
    float mDollyRate = 0.0f;
    float mLiftRate = 0.0f;
    Vector3 mCameraLocation{0.0f, 0.0f, 0.0f};
    Du3::Pointer<Du3::Mixer> mspMixer;
};
