/*
 * Runs the player look screen. Activation remembers whether the track selection led here and opens
 * the dialog and HUD. When the profile look can be shown, it also sets the gender buttons, clears
 * the arrow buttons' labels and places the hue sliders. Each later action changes mLook, writes
 * the matching field into the active profile at once, and rebuilds or redresses the skier preview;
 * navigation actions change the menu state instead.
 */
#include "game/menu/StateMenuOptionsPlayer.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuRegistration.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/menu/StateMenuUpdater.h"
#include "platform/foundation/math/Math.h"
#include "platform/gui/GuiButton.h"

const Du3::Rtti StateMenuOptionsPlayer::TYPE("Du3.StateMenuOptionsPlayer", &StateMenuMode::TYPE);

namespace {

// The buttons whose faces carry no label (pictures of arrows).
constexpr const char* kUnlabelled[] = {"suit_more", "suit_less", "ski_more", "ski_less", "turn_left", "turn_right"};

GameProfile* ActiveProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

}

const Du3::Rtti& StateMenuOptionsPlayer::GetType() const
{
    return TYPE;
}

void StateMenuOptionsPlayer::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    // Decides where "back" leads: any state derived from the track selection is returned to, and
    // every other state leads back to the options.
    mFromTrackSelection = previous && previous->IsDerived(StateMenuTrackSelection::TYPE);
    OpenOwnDialog("optionsplayer");
    OpenHud(kHud);
    Game* game = Game::Get();
    // Without a shown look, the buttons and sliders stay as the dialog built them, and the edit
    // button's visibility is not adjusted.
    if (!ShowProfileLook())
        return;
    if (mpDialog) {
        mpDialog->SetSelected(mLook.gender != 0 ? "female" : "male", true);
        for (const char* id : kUnlabelled)
            mpDialog->SetText(id, std::wstring(), GuiText::TYPE);
        // Hues are held in radians while the sliders run from 0 to 1, so a suit hue of pi puts the
        // slider at 0.5.
        mpDialog->SetValue("suit", float(mLook.suitHue / (2 * Math::PI)));
        mpDialog->SetValue("detail", float(mLook.detailHue / (2 * Math::PI)));
    }
    // The preview starts still; the turn buttons make it turn only while they are pressed.
    mPreview.SetTurn(0);
    if (mpDialog && !(game->GetGameConfig() && game->GetGameConfig()->CanChangeUserData()))
        mpDialog->SetInvisible("edit", true, GuiText::TYPE);
}

void StateMenuOptionsPlayer::StepStyle(int& style, int step, int choices, bool (GameProfile::*store)(int))
{
    // style refers to a member of mLook, so the rebuild below already sees the stepped value.
    style = SkierPreview::StepStyle(style, step, choices);
    if (GameProfile* profile = ActiveProfile())
        (profile->*store)(style);
    mPreview.Build(mLook);
}

void StateMenuOptionsPlayer::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    GameProfile* profile = ActiveProfile();
    Game* game = Game::Get();
    // Read once per action; the suit and ski choice counts come from the game's avatar set, or
    // from a default set when there is no game.
    const AvatarSet outfit = game ? game->GetAvatarSet() : AvatarSet();
    if (Is(element, "back")) {
        menu->SetState(mFromTrackSelection ? static_cast<ModeState*>(menu->GetTrackSelectionState())
                                           : menu->GetOptionsState());
    } else if (Is(element, "register")) {
        menu->SetState(menu->GetRegistrationState());
    } else if (Is(element, "edit")) {
        // With the update check skipped, the player goes straight to the account data; otherwise
        // the updater comes first.
        menu->SetState(SkipsUpdateCheck() ? static_cast<ModeState*>(menu->GetEditDataState()) : menu->GetUpdaterState());
    } else if (Is(element, "male") || Is(element, "female")) {
        mLook.gender = Is(element, "female") ? 1 : 0;
        if (profile)
            profile->SetGender(mLook.gender);
        mPreview.Build(mLook);
    } else if ((Is(element, "suit") || Is(element, "detail")) && element->IsDerived(GuiSlider::TYPE)) {
        // This is the inverse of the activation's mapping: a slider at 0.25 gives a hue of pi/2.
        const float hue = static_cast<GuiSlider*>(element)->GetValue() * 2 * Math::PI;
        if (Is(element, "suit")) {
            mLook.suitHue = hue;
            if (profile)
                profile->SetSuitHue(hue);
        } else {
            mLook.detailHue = hue;
            if (profile)
                profile->SetDetailHue(hue);
        }
        // Hues only recolour the existing skier, while gender and style changes rebuild it.
        mPreview.Dress(mLook);
    } else if (Is(element, "suit_more") || Is(element, "suit_less")) {
        StepStyle(mLook.suitStyle, Is(element, "suit_more") ? 1 : -1, outfit.GetDressChoices(), &GameProfile::SetSuitStyle);
    } else if (Is(element, "ski_more") || Is(element, "ski_less")) {
        StepStyle(mLook.skiStyle, Is(element, "ski_more") ? 1 : -1, outfit.GetSkiChoices(), &GameProfile::SetSkiStyle);
    } else if (Is(element, "turn_left") || Is(element, "turn_right")) {
        // The action arrives on both press and release: a press turns the preview left (-1) or
        // right (1), and a release stops it at 0.
        mPreview.SetTurn(element->IsPressed() ? (Is(element, "turn_left") ? -1 : 1) : 0);
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}
