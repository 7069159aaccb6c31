/*
 * Each update, lets the bone's skeleton mixer evaluate and then writes the bone's local rotation
 * and translation, either from the mixer's pose or from the stored display values. The override
 * flag and display values are streamed after the Controller part.
 */
#include "platform/foundation/scene/MixerController.h"

#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(MixerController, "MixerController", Controller)

bool MixerController::Update(double appTime)
{
    // When the base Controller update returns false, nothing is written to the bone.
    if (!Controller::Update(appTime))
        return false;
    auto* bone = DynamicCast<Bone>(GetObject());
    if (!bone)
        return false;
    Mixer* mixer = bone->GetMixer();
    // Mixer::Update evaluates once per time, so several bone controllers calling it at one time
    // cost one evaluation.
    if (mixer)
        mixer->Update(appTime);
    Bone* root = mixer ? mixer->GetSkeleton() : nullptr;
    // With no mixer or skeleton the pose is not shown, so a set override flag applies.
    bool poseShown = root && root->IsPoseShown();
    if (mOverride && !poseShown) {
        bone->SetLocalRotate(mRotation);
        bone->SetLocalTranslate(mTranslation);
    } else {
        bone->SetLocalRotate(bone->GetPoseRotate());
        bone->SetLocalTranslate(bone->GetPoseTranslate());
    }
    return true;
}

bool MixerController::Load(Stream& stream, StreamLink* link)
{
    Controller::Load(stream, link);
    stream.Read(mOverride);
    stream.Read(mRotation);
    stream.Read(mTranslation);
    return stream.IsOK();
}

bool MixerController::Save(Stream& stream) const
{
    Controller::Save(stream);
    stream.Write(mOverride);
    stream.Write(mRotation);
    stream.Write(mTranslation);
    return stream.IsOK();
}

int MixerController::GetDiskUsed() const
{
    // 1 for the override flag, then the display rotation and translation.
    return Controller::GetDiskUsed() + 1 + Stream::MATRIX3_SIZE + Stream::VECTOR3_SIZE;
}

} // namespace Du3
