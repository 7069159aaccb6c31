/*
 * Shows the configured tracks and three weather buttons, keeps the choice in the active profile,
 * and starts a training or qualifying race from it. Tracks are addressed by their index into the
 * game config's track id list. Button "trackN" stands for index N, the profile stores that index,
 * and only StartRace turns it into a track id. Activation ghosts unavailable tracks and repairs a
 * stored index that points at one, so "race" is ghosted only when no track can be raced.
 */
#include "game/menu/StateMenuTrackSelection.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuPlay.h"
#include "platform/gui/GuiButton.h"
#include "runtime/Log.h"

#include <algorithm>
#include <string>

const Du3::Rtti StateMenuTrackSelection::TYPE("Du3.StateMenuTrackSelection", &StateMenuMode::TYPE);

namespace {

// The weathers of the buttons "weather0", "weather1", "weather2".
constexpr int kWeathers[] = {3, 4, 2};

String TrackButton(int index)
{
    return String("track") + String(std::to_string(index));
}

String WeatherButton(int index)
{
    return String("weather") + String(std::to_string(index));
}

GameProfile* ActiveProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

TArray<int> TrackIds()
{
    Game* game = Game::Get();
    // Without a game or its config the list is empty, so every index is unavailable and StartRace
    // starts nothing.
    return game && game->GetGameConfig() ? game->GetGameConfig()->GetTrackIds() : TArray<int>();
}

}

const Du3::Rtti& StateMenuTrackSelection::GetType() const
{
    return TYPE;
}

int StateMenuTrackSelection::WeatherOfButton(int button)
{
    // Out-of-range buttons fall back to button 0's weather: WeatherOfButton(7) is 3.
    return (button >= 0 && button < 3) ? kWeathers[button] : kWeathers[0];
}

int StateMenuTrackSelection::ButtonOfWeather(int weather)
{
    // The inverse of kWeathers: 4 gives button 1, 2 gives button 2, and 3 or any unknown weather
    // gives button 0.
    return weather == 4 ? 1 : weather == 2 ? 2 : 0;
}

bool StateMenuTrackSelection::IsAvailable(int index)
{
    Game* game = Game::Get();
    const TArray<int> ids = TrackIds();
    return game && index >= 0 && index < ids.GetQuantity() && game->IsTrackAvailable(ids[index]);
}

void StateMenuTrackSelection::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("trackselection");
    OpenHud(kHud);
    Game* game = Game::Get();
    GameProfile* profile = ActiveProfile();
    if (!game || !profile)
        return;
    int selected = profile->GetSelectedTrack();
    const int weather = profile->GetSelectedWeather();
    const TArray<int> ids = TrackIds();
    int firstAvailable = -1;
    for (int i = 0; i < ids.GetQuantity(); ++i) {
        if (!game->IsTrackAvailable(ids[i])) {
            // Only five buttons exist: a track beyond them has none to ghost.
            if (mpDialog)
                mpDialog->SetGhosted(TrackButton(i), true);
            // A stored choice of a track that cannot be raced is dropped, so the first available
            // one replaces it below.
            if (i == selected)
                selected = -1;
        } else if (firstAvailable < 0) {
            firstAvailable = i;
        }
    }
    // E.g. four ids with indices 0 and 1 unavailable and stored index 1: selected becomes -1,
    // firstAvailable is 2, and index 2 is written back. With no track available, the stored index
    // stays as it was.
    if ((selected < 0 || selected >= ids.GetQuantity()) && firstAvailable >= 0) {
        selected = firstAvailable;
        profile->SetSelectedTrack(selected);
    }
    const bool raceable = firstAvailable >= 0 && selected >= 0 && selected < ids.GetQuantity();
    if (mpDialog) {
        if (raceable)
            mpDialog->SetSelected(TrackButton(selected), true);
        mpDialog->SetSelected(WeatherButton(ButtonOfWeather(weather)), true);
        if (raceable)
            mpDialog->SetFokus("race");
        else
            mpDialog->SetGhosted("race", true);
    }
    ShowProfileLook();
    if (mpDialog)
        for (const char* id : {"weather0", "weather1", "weather2", "turn_left", "turn_right"})
            mpDialog->SetText(id, std::wstring(), GuiText::TYPE);
    mPreview.SetTurn(0);
}

void StateMenuTrackSelection::SelectStoredTrack()
{
    const GameProfile* profile = ActiveProfile();
    // Puts the highlight back on the stored track after a refused click.
    if (mpDialog && profile)
        mpDialog->SetSelected(TrackButton(profile->GetSelectedTrack()), true);
}

void StateMenuTrackSelection::StartRace()
{
    MenuMode* menu = GetMode();
    Game* game = Game::Get();
    GameProfile* profile = ActiveProfile();
    menu->CloseBackgroundAdvert();
    const TArray<int> ids = TrackIds();
    bool started = false;
    if (game && profile && ids.GetQuantity() > 0) {
        // The stored index is clamped into the list: with three ids, 7 becomes 2 and -1 becomes 0.
        const int track = ids[std::clamp(profile->GetSelectedTrack(), 0, ids.GetQuantity() - 1)];
        const int weather = profile->GetSelectedWeather();
        // A race kind other than training or qualifying starts nothing and is logged like a failed
        // start.
        if (menu->GetRaceKind() == RACEKIND_TRAINING)
            started = game->StartTrainingRace(track, weather);
        else if (menu->GetRaceKind() == RACEKIND_QUALIFYING)
            started = game->StartQualifyingRace(track, weather);
        if (!started)
            LogError("track selection: no race opened (track %d, weather %d, race kind %d)", track, weather,
                     menu->GetRaceKind());
    }
    // The menu stays: with its background again.
    if (!started)
        menu->OpenAdverts();
}

void StateMenuTrackSelection::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    // A null element gives an empty id, which matches no track or weather button.
    const String id = element ? element->GetID() : String();
    if (Is(element, "back")) {
        menu->SetState(HasOnlineModes() ? static_cast<ModeState*>(menu->GetPlayState()) : menu->GetMainState());
        return;
    }
    if (Is(element, "player")) {
        menu->SetState(menu->GetOptionsPlayerState());
        return;
    }
    for (int k = 0; k < kTrackButtons; ++k) {
        if (id == TrackButton(k)) {
            GameProfile* profile = ActiveProfile();
            // IsAvailable also refuses a k past the configured list, so such a button only shows
            // the message.
            if (IsAvailable(k)) {
                if (profile)
                    profile->SetSelectedTrack(k);
            } else {
                SelectStoredTrack();
                ShowMessage("message_track_unavailable");
            }
            return;
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (id == WeatherButton(k)) {
            if (GameProfile* profile = ActiveProfile())
                profile->SetSelectedWeather(WeatherOfButton(k));
            return;
        }
    }
    if (Is(element, "turn_left") || Is(element, "turn_right")) {
        // Pressing gives -1 for left and 1 for right, and release gives 0, so the preview turns
        // only while a turn button is held.
        mPreview.SetTurn(element->IsPressed() ? (Is(element, "turn_left") ? -1 : 1) : 0);
    } else if (Is(element, "okay")) {
        if (GameGui* gui = GetGui())
            gui->CloseDialog();
    } else if (Is(element, "race")) {
        StartRace();
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}
