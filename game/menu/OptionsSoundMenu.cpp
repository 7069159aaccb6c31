/*
 * Connects the sound options dialog's five sliders to the active game profile. On creation each
 * slider is looked up by its ID and filled from the profile's stored volumes. Each later slider
 * action writes that slider's value back to the profile. The global slider also drives the sound
 * renderer's master volume. A "reset" action restores the profile's defaults and refills the
 * sliders.
 */
#include "game/menu/OptionsSoundMenu.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiButton.h"
#include "platform/sound/SoundRenderer.h"

const Du3::Rtti OptionsSoundMenu::TYPE("OptionsSoundMenu", &GuiDialog::TYPE);

namespace {

// Indexes both mSliders and kSliders, so its order must match kSliders and the volume table in
// ShowVolumes.
enum Slider { Global, Avatar, Effects, Interface, Music };

GameProfile* ActiveProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

// The sound renderer's master volume, as activating a profile sets it.
void SetMasterVolume(float volume)
{
    if (SoundRenderer* sound = KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr)
        sound->SetVolume(volume);
}

}

void OptionsSoundMenu::Created()
{
    // A slider that is not found stays null; ShowVolumes skips it, and no non-null element
    // compares equal to it.
    for (size_t i = 0; i < mSliders.size(); ++i)
        mSliders[i] = static_cast<GuiSlider*>(GetElementByID(kSliders[i], GuiSlider::TYPE));
    if (const GameProfile* profile = ActiveProfile())
        ShowVolumes(*profile);
    SetFokus(kSliders[Global]);
}

void OptionsSoundMenu::ShowVolumes(const GameProfile& profile)
{
    // Kept in the order of the Slider enum, so volumes[i] belongs to mSliders[i].
    const double volumes[] = {profile.GetGlobalVolume(), profile.GetAvatarVolume(), profile.GetEffectsVolume(),
                              profile.GetInterfaceVolume(), profile.GetMusicVolume()};
    for (size_t i = 0; i < mSliders.size(); ++i)
        if (mSliders[i])
            mSliders[i]->SetValue(float(volumes[i]));
}

void OptionsSoundMenu::NotifyElementAction(GuiElement* element)
{
    GameProfile* profile = ActiveProfile();
    if (profile && element) {
        // A non-slider element reads as 0, but that value is only used in the slider branches.
        const float value = element->IsDerived(GuiSlider::TYPE) ? static_cast<GuiSlider*>(element)->GetValue() : 0.0f;
        if (element == mSliders[Global]) {
            profile->SetGlobalVolume(value);
            // Applied at once so the change is heard while dragging, not only after the profile is
            // next activated.
            SetMasterVolume(value);
        } else if (element == mSliders[Avatar]) {
            profile->SetAvatarVolume(value);
        } else if (element == mSliders[Effects]) {
            profile->SetEffectsVolume(value);
        } else if (element == mSliders[Interface]) {
            profile->SetInterfaceVolume(value);
        } else if (element == mSliders[Music]) {
            profile->SetMusicVolume(value);
        } else if (element->HasID("reset")) {
            profile->ResetSound();
            ShowVolumes(*profile);
            // After a reset the master volume is taken back from the refilled global slider.
            if (mSliders[Global])
                SetMasterVolume(mSliders[Global]->GetValue());
        }
    }
    // Reached for every action, including when there is no active profile or no element.
    GuiDialog::NotifyElementAction(element);
}
