/*
 * Shows a player's skier in a dialog's model element. Open takes the model and calls Build, which
 * creates and dresses an avatar held as pending. Update swaps the pending avatar in once the task
 * manager has no work: it creates the lit root on the first swap, hands the root to the model and
 * starts the animation. It then turns the skier and updates the model. Dress recolours the shown
 * and pending avatars without rebuilding them, and Close stops the animation and drops every
 * reference.
 */
#include "game/menu/SkierPreview.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"

namespace {

Du3::Mixer* SkeletonMixer(Du3::Node* avatar)
{
    // The mixer belongs to the bone named kSkeleton. No avatar, no such object, or an object that
    // is not a bone gives null.
    auto* bone = avatar ? Du3::DynamicCast<Du3::Bone>(avatar->GetObjectByName(SkierPreview::kSkeleton)) : nullptr;
    return bone ? bone->GetMixer() : nullptr;
}

bool TasksIdle()
{
    const TaskManager* tasks = KroSystem::mpSystem ? KroSystem::mpSystem->mpTaskManager : nullptr;
    // With no task manager the preview counts as idle, so a pending skier is still swapped in.
    return !tasks || tasks->IsEmpty();
}

}

SkierLook SkierPreview::ReadLook(const GameProfile& profile, const AvatarSet& outfit)
{
    SkierLook look;
    // Any nonzero gender in the profile is taken as female.
    look.gender = profile.GetGender() != 0 ? 1 : 0;
    look.suitStyle = ClampStyle(profile.GetSuitStyle(), outfit.GetDressChoices());
    look.skiStyle = ClampStyle(profile.GetSkiStyle(), outfit.GetSkiChoices());
    look.suitHue = profile.GetSuitHue();
    look.detailHue = profile.GetDetailHue();
    look.tuning.grip = profile.GetSkiGrip();
    look.tuning.carve = profile.GetSkiCarve();
    look.tuning.speed = profile.GetSkiSpeed();
    return look;
}

int SkierPreview::ClampStyle(int style, int choices)
{
    return AvatarSet::ClampStyle(style, choices);
}

int SkierPreview::StepStyle(int style, int step, int choices)
{
    if (choices <= 0)
        return 0;
    // With style 0, step -1 and 4 choices, the result is 3. With no choices it is 0.
    return ((style + step) % choices + choices) % choices;
}

void SkierPreview::Open(GuiDialog* dialog, const SkierLook& look)
{
    // A null dialog or a missing element leaves mpModel null, and Build then creates nothing.
    mpModel = dialog ? static_cast<GuiModel*>(dialog->GetElementByID(kModelElement, GuiModel::TYPE)) : nullptr;
    mTurn = 0;
    Build(look);
}

void SkierPreview::Build(const SkierLook& look)
{
    Game* game = Game::Get();
    if (!mpModel || !game)
        return;
    Du3::Pointer<Du3::Node> avatar;
    game->CreateAvatarNode(avatar, look.gender != 0 ? AVATAR_FEMALE : AVATAR_MALE, AVATAR_MENU, look.suitStyle,
                           look.skiStyle);
    // A new Build replaces any avatar still pending, which is dropped without ever being shown.
    mspPending = avatar;
    if (mspPending)
        game->DressAvatar(mspPending, AVATAR_MENU, look.suitStyle, look.suitHue, look.detailHue, look.tuning);
}

void SkierPreview::Dress(const SkierLook& look)
{
    Game* game = Game::Get();
    if (!game)
        return;
    // Both avatars are dressed so that a recolour made while a new skier waits is not lost at the
    // swap.
    for (Du3::Node* avatar : {mspCurrent.Get(), mspPending.Get()})
        if (avatar)
            game->DressAvatar(avatar, AVATAR_MENU, look.suitStyle, look.suitHue, look.detailHue, look.tuning);
}

void SkierPreview::Update(double dt)
{
    if (mspPending && TasksIdle()) {
        // The old skier is detached before the new one is attached, so the root holds one skier at
        // a time.
        if (mspRoot && mspCurrent)
            mspRoot->DetachChild(mspCurrent);
        mspCurrent = mspPending;
        mspPending = nullptr;
        if (!mspRoot) {
            mspRoot = new Du3::Node;
            Vector3 direction(-0.5f, -0.0f, -1.5f);
            direction.Normalize();
            auto* light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
            light->SetDirection(direction);
            light->Ambient = ColorRGBA::White();
            light->Diffuse = ColorRGBA::White();
            light->Specular = ColorRGBA::White();
            mspRoot->SetLight(light);
        }
        mspRoot->AttachChild(mspCurrent);
        // Handed over at every swap: the camera is the new skier's (the old one goes with it).
        if (mpModel)
            mpModel->SetScene(mspRoot, kCamera);
        if (Du3::Mixer* mixer = SkeletonMixer(mspCurrent))
            mixer->StartAnimation(kAnimation, true, 1.0f, 0.0, 1.0f, 0.0f);
    }
    if (!mpModel)
        return;
    if (mspCurrent && mTurn != 0) {
        // With mTurn at 1 and dt at 0.5, the skier turns pi/2, that is half a turn per second.
        // With mTurn at -1 the angle is negative.
        const float angle = float(mTurn) * Math::PI * float(dt);
        mspCurrent->SetLocalRotate(mspCurrent->GetLocalRotate() * Matrix3::RotationY(angle));
    }
    // The model is driven by the application clock, not by dt, and gets 0 when there is no system.
    mpModel->Update(KroSystem::mpSystem ? KroSystem::mpSystem->GetApplicationTime() : 0.0);
}

void SkierPreview::StopAnimation()
{
    if (Du3::Mixer* mixer = SkeletonMixer(mspCurrent))
        mixer->StopAnimation(kAnimation);
}

void SkierPreview::Close(bool modelAlive)
{
    // The dialog fades out with its model still drawn: the scene is hidden at once.
    if (modelAlive && mpModel && mpModel->GetScene())
        mpModel->GetScene()->SetCulled(true);
    StopAnimation();
    // The references are released only after StopAnimation, which needs mspCurrent to reach the
    // mixer.
    mspCurrent = nullptr;
    mspPending = nullptr;
    mpModel = nullptr;
    mspRoot = nullptr;
    mTurn = 0;
}
