/*
 * Runs the paused live run. Activation opens the pause dialog, takes the online deadline from the
 * racing state it interrupted, and shows the song. Update keeps the player panel and the online
 * time current. Escape's release or "resume" resumes the race and returns to racing. Restart,
 * replay and leave first give the run up through GiveUpRun, then hide the HUD and switch state.
 */
#include "game/race/StateRaceLivePaused.h"

#include "game/physics/Avatar.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveRacing.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"
#include "platform/sound/MusicPlayer.h"

const Du3::Rtti StateRaceLivePaused::TYPE("StateRaceLivePaused", &ModeState::TYPE);

StateRaceLivePaused::StateRaceLivePaused(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLivePaused::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLivePaused::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLivePaused::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog("race_paused") : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(1, 1, 0.0f);
    // Only a racing state hands over its deadline; after any other state the last stored deadline
    // stays, and the racing state reads it back on resume.
    if (previous && previous->IsExactly(StateRaceLiveRacing::TYPE))
        mOnlineDeadline = static_cast<StateRaceLiveRacing*>(previous)->GetOnlineDeadline();
    ShowSong();
}

void StateRaceLivePaused::ShowSong()
{
    if (mpDialog)
        mpDialog->SetText("song_name", SongFileName(GetCurrentSongName(GetLiveMode())));
}

void StateRaceLivePaused::Update(double dt)
{
    ModeState::Update(dt);
    RaceLiveMode* race = GetLiveMode();
    Avatar* player = race->GetPlayerSkier();
    if (GuiDialog* panel = race->GetPlayerPanel(); panel && player) {
        panel->SetText("time", FormatRaceTime(player->GetRaceTime(), 3));
        RaceData* run = player->GetOwnRun();
        if (run && run->GetPlayerData())
            panel->SetText("name", run->GetPlayerData()->GetPlayerName());
    }
    if (race->GetOnlineTimeHud()) {
        // The pause shows the time out already at 0 s left, and never ends the run.
        const int remaining = mOnlineDeadline - RaceLiveMode::GetApplicationSeconds();
        if (remaining < 1)
            race->ShowOnlineTimedOut();
        else
            race->ShowOnlineTime(remaining);
    }
}

bool StateRaceLivePaused::HandleEvent(const Event& event)
{
    if (event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        if (!key.IsDown() && key.GetKeyCode() == Key::Escape) {
            RaceLiveMode* race = GetLiveMode();
            race->Resume();
            race->SetState(race->GetRacingState());
            return true;
        }
    }
    return ModeState::HandleEvent(event);
}

void StateRaceLivePaused::GiveUpRun()
{
    RaceLiveMode* race = GetLiveMode();
    // Race kind 0 is handled as training, and its run goes to StoreTrainingRun. Other kinds add
    // the player's own run to the race statistics, or null when there is no player skier.
    if (race->GetRaceKind() != 0) {
        Avatar* player = race->GetPlayerSkier();
        race->AddRaceStatistics(player ? player->GetOwnRun() : nullptr);
    } else {
        race->StoreTrainingRun();
    }
}

void StateRaceLivePaused::NotifyElementAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    if (element->HasID("resume")) {
        // Resumes the race, then returns to the racing state, whose activation keeps the run's
        // split display because it comes from this state.
        race->Resume();
        race->SetState(race->GetRacingState());
    } else if (element->HasID("restart")) {
        GiveUpRun();
        race->SetHudLayout(0, false);
        race->SetState(race->GetRestartState());
    } else if (element->HasID("replay")) {
        GiveUpRun();
        race->SetHudLayout(0, false);
        race->SetState(race->GetReplayState());
    } else if (element->HasID("game")) {
        GiveUpRun();
        race->SetHudLayout(0, false);
        race->SetState(race->GetStartMenuState());
    } else if (element->HasID("song_next") || element->HasID("song_prev")) {
        // Without a music player, both song buttons only refresh the shown song name.
        if (MusicPlayer* music = race->GetMusicPlayer()) {
            if (element->HasID("song_next"))
                music->Next();
            else
                music->Previous();
        }
        ShowSong();
    } else {
        ModeState::NotifyElementAction(element);
    }
}

void StateRaceLivePaused::NotifyDeactivation(ModeState* next)
{
    // Closes the dialog only while the GUI system still reports it open.
    if (mpDialog && mpGuiSystem && mpGuiSystem->IsOpen(mpDialog))
        mpGuiSystem->CloseDialog(mpDialog);
    mpDialog = nullptr;
    ModeState::NotifyDeactivation(next);
}
