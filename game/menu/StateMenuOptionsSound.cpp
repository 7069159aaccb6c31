/*
 * Runs the sound options screen. "back" leads to the options, while "music" or "reset" sets the
 * menu music player's volume from the active profile's stored music volume. Every action, "back"
 * included, then reaches the base handling.
 */
#include "game/menu/StateMenuOptionsSound.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "platform/sound/SoundPlayer.h"

const Du3::Rtti StateMenuOptionsSound::TYPE("Du3.StateMenuOptionsSound", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptionsSound::GetType() const
{
    return TYPE;
}

void StateMenuOptionsSound::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("optionssound");
}

void StateMenuOptionsSound::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back")) {
        menu->SetState(menu->GetOptionsState());
    } else if (Is(element, "music") || Is(element, "reset")) {
        // The dialog has stored the volume already.
        Game* game = Game::Get();
        const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
        if (SoundPlayer* music = menu->GetMusicPlayer(); music && profile)
            music->SetVolume(float(profile->GetMusicVolume() * 0.5));
    }
    StateMenuMode::NotifyElementAction(element);
}
