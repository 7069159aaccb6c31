/*
 * Drives the live race's start menu. It is a set of tabbed page dialogs over an ad HUD, each page
 * filled from the active profile and the game config, with each page's buttons routed to that
 * page's handler. Activation resets the race and reopens the page last shown. The friend request
 * state is the exception both ways: leaving for it keeps every dialog and the model, and coming
 * back from it only refreshes the friends rows. "race" saves the profile config and goes to
 * starting or to a new-game request; "menu" leaves for the application's menu.
 */
#include "game/race/StateRaceLiveStartMenu.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"
#include "platform/sound/MusicPlayer.h"

#include <algorithm>

const Du3::Rtti StateRaceLiveStartMenu::TYPE("StateRaceLiveStartMenu", &ModeState::TYPE);

namespace {

// Indexed by the PAGE_ constants. Each name is both a tab element's id and the suffix of its page
// dialog, so the order must match the enumeration.
const char* const kPageNames[StateRaceLiveStartMenu::PAGE_COUNT] = {"track", "ski", "ghost", "friends", "sound"};

} // namespace

StateRaceLiveStartMenu::StateRaceLiveStartMenu(RaceLiveMode* mode) : ModeState(mode) {}

StateRaceLiveStartMenu::~StateRaceLiveStartMenu() = default;

const Du3::Rtti& StateRaceLiveStartMenu::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveStartMenu::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

bool StateRaceLiveStartMenu::IsTraining() const
{
    return GetLiveMode()->GetRaceKind() == 0;
}

void StateRaceLiveStartMenu::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    if (previous && previous->IsExactly(StateRaceLiveFriend::TYPE)) {
        // The friend request is over; its page stayed open behind its dialogs.
        if (mPage == PAGE_FRIENDS)
            FillFriendRows(mFriendsOffset);
        return;
    }
    RaceLiveMode* race = GetLiveMode();
    // Any other predecessor (the race, a request state, none) gets a reset race: no skiers, the
    // default HUD, not paused and no viewed skier.
    race->RemoveAllSkiers();
    race->SetHudLayout(0, false);
    race->Resume();
    race->SetViewedSkier(nullptr, 0);
    Game* game = Game::Get();
    // The profile is fetched again on each activation. Without one, pages open empty and page
    // actions fall to the base state.
    mpProfile = game ? game->GetActiveProfile() : nullptr;
    if (mpGuiSystem)
        mpAdHud = mpGuiSystem->OpenHUD("ad_startmenu_top", 0, 1, 0, 0.0f);
    // A friends page remembered from a tournament is not reopened in training, where that tab is
    // ghosted.
    if (IsTraining() && mPage == PAGE_FRIENDS)
        mPage = PAGE_TRACK;
    OpenPage(mPage);
}

void StateRaceLiveStartMenu::NotifyDeactivation(ModeState* next)
{
    // Going to the friend request keeps the model and all three dialogs and skips the config save,
    // so the return finds the page as it was.
    if (next && next->IsExactly(StateRaceLiveFriend::TYPE)) {
        ModeState::NotifyDeactivation(next);
        return;
    }
    ReleaseModel();
    if (Game* game = Game::Get(); game && game->GetProfileConfig())
        game->GetProfileConfig()->Save();
    if (mpGuiSystem) {
        if (mpDeleteDialog)
            mpGuiSystem->CloseDialog(mpDeleteDialog);
        if (mpPageDialog)
            mpGuiSystem->CloseDialog(mpPageDialog);
        if (mpAdHud)
            mpGuiSystem->CloseDialog(mpAdHud, 0);
    }
    // The pointers are cleared even without a GUI system, so the next activation opens fresh
    // dialogs.
    mpDeleteDialog = nullptr;
    mpPageDialog = nullptr;
    mpAdHud = nullptr;
    ModeState::NotifyDeactivation(next);
}

void StateRaceLiveStartMenu::ReleaseModel()
{
    mspModelHolder = nullptr;
    mspShownAvatar = nullptr;
    mspPendingAvatar = nullptr;
}

void StateRaceLiveStartMenu::OpenPage(int page)
{
    if (!mpGuiSystem)
        return;
    if (mpPageDialog)
        mpGuiSystem->CloseDialog(mpPageDialog);
    mpPageDialog = nullptr;
    // An out-of-range page, such as 7 or -1, falls back to the track page and is remembered as
    // such.
    if (page < 0 || page >= PAGE_COUNT)
        page = PAGE_TRACK;
    mPage = page;
    String name = String("startmenu_") + kPageNames[page];
    // In training, the ghost page uses its own dialog. Its two labels are first pointed at the
    // ordinary ghost page's texts.
    if (IsTraining() && page == PAGE_GHOST) {
        mpGuiSystem->SetTranslation("startmenu_ghost_train_show", "startmenu_ghost_show");
        mpGuiSystem->SetTranslation("startmenu_ghost_train_own_ghost", "startmenu_ghost_own_ghost");
        name = "startmenu_ghost_train";
    }
    mpPageDialog = mpGuiSystem->OpenDialog(name);
    if (!mpPageDialog)
        return;
    mpPageDialog->SetSelected(kPageNames[page], true);
    mpPageDialog->SetFokus(kPageNames[page]);
    if (IsTraining())
        mpPageDialog->SetGhosted("friends", true);
    // Without a profile the dialog stays open with its tabs set but no content.
    if (!mpProfile)
        return;
    switch (page) {
    case PAGE_TRACK: FillTrackPage(); break;
    case PAGE_SKI: FillSkiPage(); break;
    case PAGE_GHOST: FillGhostPage(); break;
    case PAGE_FRIENDS: FillFriendsPage(); break;
    case PAGE_SOUND: FillSoundPage(); break;
    }
}

void StateRaceLiveStartMenu::NotifyElementAction(GuiElement* element)
{
    if (!element) {
        ModeState::NotifyElementAction(element);
        return;
    }
    if (element->HasID("race")) {
        StartRace();
        return;
    }
    if (element->HasID("menu")) {
        if (Game* game = Game::Get())
            game->SetMode(game->GetMenuMode());
        return;
    }
    // Tabs are matched on every page before any page handler, so no page can claim an element that
    // has a tab's id.
    for (int page = 0; page < PAGE_COUNT; ++page) {
        if (element->HasID(kPageNames[page])) {
            // The friends tab is ghosted in training; a click on it does nothing.
            if (!(IsTraining() && page == PAGE_FRIENDS))
                OpenPage(page);
            return;
        }
    }
    // The track page has no handler here, so its elements, like all page actions without a
    // profile, go to the base state.
    bool handled = false;
    if (mpProfile) {
        switch (mPage) {
        case PAGE_SKI: handled = SkiAction(element); break;
        case PAGE_GHOST: handled = GhostAction(element); break;
        case PAGE_FRIENDS: handled = FriendsAction(element); break;
        case PAGE_SOUND: handled = SoundAction(element); break;
        default: break;
        }
    }
    if (!handled)
        ModeState::NotifyElementAction(element);
}

void StateRaceLiveStartMenu::StartRace()
{
    Game* game = Game::Get();
    if (game && game->GetProfileConfig())
        game->GetProfileConfig()->Save();
    RaceLiveMode* race = GetLiveMode();
    // The training start list is built before the state changes.
    if (IsTraining())
        BuildTrainingStartList();
    // Training always starts at once. Otherwise the race starts only while
    // HasCreditTime(kRestartCreditTime) holds and the ghost choice has not changed; else a new
    // game is requested first. mGhostChanged is cleared either way.
    const bool start = IsTraining() || (race->HasCreditTime(RaceLiveMode::kRestartCreditTime) && !mGhostChanged);
    mGhostChanged = false;
    if (start)
        race->SetState(race->GetStartingState());
    else
        race->SetState(race->GetNewGameState());
}

bool StateRaceLiveStartMenu::HandleEvent(const Event& event)
{
    // Every session answer that reaches the menu is treated as a friends answer and consumed.
    if (event.IsDerived(SessionEvent::TYPE)) {
        HandleFriendsAnswer(event);
        return true;
    }
    return ModeState::HandleEvent(event);
}

void StateRaceLiveStartMenu::FillTrackPage()
{
    Game* game = Game::Get();
    GameConfig* config = game ? game->GetGameConfig() : nullptr;
    if (!config)
        return;
    const TArray<int> tracks = config->GetTrackIds();
    // A stored index past the list is clamped: with 5 tracks, 9 becomes 4. With no tracks it is 0,
    // and neither picture nor info is set.
    int index = mpProfile->GetSelectedTrack();
    if (tracks.GetQuantity() > 0)
        index = std::clamp(index, 0, tracks.GetQuantity() - 1);
    else
        index = 0;
    // The title is looked up by list position (for example "track4"), the track data by its id
    // tracks[index].
    const std::wstring title = mpGuiSystem->GetText(String("track" + std::to_string(index)), "trackselection");
    mpPageDialog->SetText("title", title);
    const int weather = mpProfile->GetSelectedWeather();
    // Weather 4 shows the snowy icon, 2 the icy one, and any other value the sunny one.
    const char* weatherName = weather == 4 ? "snowy" : weather == 2 ? "icy" : "sunny";
    mpPageDialog->SetImage("weather", String("weather_") + weatherName + "_dwn");
    String trackName;
    int start = 0;
    TArray<int> checkpoints(1, 1);
    if (tracks.GetQuantity() > 0 && config->GetTrack(tracks[index], trackName, start, checkpoints)) {
        mpPageDialog->SetImage("picture", "map_" + trackName);
        mpPageDialog->SetText("info", mpGuiSystem->GetText(trackName, "track_info"));
    }
}

void StateRaceLiveStartMenu::FillSoundPage()
{
    RaceLiveMode* race = GetLiveMode();
    mpPageDialog->SetText("song_name", SongFileName(GetCurrentSongName(race)));
    // Own music shows as on only if the profile asks for it and there is own music to play.
    ShowOwnMusic(mpProfile->GetSoundMine() && race->GetOwnMusic().GetQuantity() > 0);
    // The slider is the profile's music volume; the race plays at half of it.
    mpPageDialog->SetValue("volume", float(mpProfile->GetMusicVolume()));
}

void StateRaceLiveStartMenu::ShowOwnMusic(bool on)
{
    mpPageDialog->SetChecked("mine", on);
    // The song playing shows also while the edition's own music plays (the arrows then rest).
    mpPageDialog->SetGhosted("song_prev", !on);
    mpPageDialog->SetGhosted("song_next", !on);
}

bool StateRaceLiveStartMenu::SoundAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    MusicPlayer* player = race->GetMusicPlayer();
    if (element->HasID("song_next") || element->HasID("song_prev")) {
        if (player) {
            if (element->HasID("song_next"))
                player->Next();
            else
                player->Previous();
        }
        mpPageDialog->SetText("song_name", SongFileName(GetCurrentSongName(race)));
        return true;
    }
    if (element->HasID("mine")) {
        const bool on = mpPageDialog->IsChecked("mine");
        // Switching on without own music files only shows the message box. The checkbox stays
        // checked until the "okay" handler below clears it.
        if (on && race->GetOwnMusic().GetQuantity() == 0) {
            mpGuiSystem->SetTranslation("messagebox_message", "message_nomusikfiles");
            mpGuiSystem->OpenDialog("messagebox", true);
            return true;
        }
        ShowOwnMusic(on);
        // The new list starts stopped: its first song plays on at once.
        race->SelectMusic(on);
        if (player) {
            player->Next();
            player->Play();
        }
        mpPageDialog->SetText("song_name", SongFileName(GetCurrentSongName(race)));
        // The profile stores the choice only after the switch went through.
        mpProfile->SetSoundMine(on);
        return true;
    }
    if (element->HasID("volume")) {
        const float volume = mpPageDialog->GetValue("volume");
        // The player gets kMusicVolumeShare of the slider and the profile keeps the unscaled
        // value: a slider at 0.8 plays at 0.4.
        if (player)
            player->SetVolume(float(RaceMode::kMusicVolumeShare * volume));
        mpProfile->SetMusicVolume(volume);
        return true;
    }
    if (element->HasID("okay")) {
        // Closes the top dialog, the message box, and unchecks "mine", which the refused switch
        // left checked.
        mpGuiSystem->CloseDialog();
        mpPageDialog->SetChecked("mine", false);
        return true;
    }
    return false;
}
