/*
 * Drives a live run. It extends the shared racing state with the online deadline, the radar and
 * control polling, and turns the run's events into the next state. When the player stops, the run
 * is stored or counted, and an unfinished run then leads to the disqualified state. A finished run
 * sets up the result panels and goes to send-game (online) or finished (training). Escape pauses,
 * and the pause hands the deadline back on resume.
 */
#include "game/race/StateRaceLiveRacing.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/RaceSystems.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceLiveRacing::TYPE("StateRaceLiveRacing", &StateRaceRacing::TYPE);

StateRaceLiveRacing::StateRaceLiveRacing(RaceLiveMode* mode) : StateRaceRacing(mode) {}

const Du3::Rtti& StateRaceLiveRacing::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveRacing::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveRacing::NotifyActivation(ModeState* previous)
{
    // A run continued after the pause goes on with its split display: the shared activation
    // starts a new run's, after which no later checkpoint would get its split time.
    const bool continued = previous && previous->IsExactly(StateRaceLivePaused::TYPE);
    const int splitCounter = mSplitCounter, splitStart = mSplitStart, positionShown = mPositionShown;
    StateRaceRacing::NotifyActivation(previous);
    if (continued) {
        mSplitCounter = splitCounter;
        mSplitStart = splitStart;
        mPositionShown = positionShown;
        // The deadline comes from whichever state came before: the pause keeps it and the starting
        // state sets it. After any other state the last value stays.
        mOnlineDeadline = static_cast<StateRaceLivePaused*>(previous)->GetOnlineDeadline();
    } else if (previous && previous->IsExactly(StateRaceLiveStarting::TYPE)) {
        mOnlineDeadline = static_cast<StateRaceLiveStarting*>(previous)->GetOnlineDeadline();
    }
    mpSecondSkier = GetLiveMode()->GetGhostSkier();
}

void StateRaceLiveRacing::Update(double dt)
{
    StateRaceRacing::Update(dt);
    RaceLiveMode* race = GetLiveMode();
    // When CountDownOnlineTime returns true, the frame ends here, with no radar update and no
    // control polling.
    if (race->CountDownOnlineTime(mOnlineDeadline))
        return;
    // A ghost the race no longer holds is passed to the radar as null.
    Avatar* ghost = race->HasSkier(race->GetGhostSkier()) ? race->GetGhostSkier() : nullptr;
    race->UpdateRadar(race->GetViewedSkier(), ghost);
    race->PollControls();
}

namespace {

// Whether the player's finished run beats the best time: online the time of ranking entry 1, in
// training the stored run of the track and weather (read after the run was stored).
bool BeatsBestTime(RaceLiveMode& race, Avatar& player)
{
    // Online, the player must be strictly faster than ranking entry 1; a tie does not count.
    if (race.GetRaceKind() != 0)
        return player.GetRaceTime() < race.GetRankingEntry(false).time;
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    String stored;
    // Without a profile, or without a stored run for this track and weather, the run counts as the
    // best.
    if (!profile || !profile->GetTrainingRaceData(race.GetTrackId(), race.GetWeather(), stored))
        return true;
    Du3::Pointer<RaceData> best = DecodeRaceData(stored);
    // A stored run that fails to decode or did not finish is never beaten. For example, a stored
    // 61000 against the player's 60500 is beaten, while 60500 against 60500 is not.
    return best && best->GetRunState() == RUN_STATE_FINISHED && best->GetRaceTimeMs() > player.GetRaceTime();
}

} // namespace

bool StateRaceLiveRacing::HandleEvent(const Event& event)
{
    RaceLiveMode* race = GetLiveMode();
    Avatar* player = race->GetPlayerSkier();
    if (event.IsDerived(RaceCheckpointEvent::TYPE)) {
        const auto& checkpoint = static_cast<const RaceCheckpointEvent&>(event);
        // Each checkpoint of the player restarts the split at the current race time. Other skiers'
        // checkpoint events are consumed too.
        if (player && checkpoint.GetSkier() == player)
            mSplitStart = player->GetRaceTime();
        return true;
    }
    if (event.IsDerived(RaceStoppedEvent::TYPE)) {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
        // Stop events of any skier other than the player are consumed without effect.
        if (!player || stopped.GetSkier() != player)
            return true;
        // Falls back to the player's own run when the event carries none.
        RaceData* run = stopped.GetRaceData() ? stopped.GetRaceData() : player->GetOwnRun();
        // The run is recorded before the finish check, so unfinished runs are counted or stored as
        // well.
        if (race->GetRaceKind() != 0)
            race->AddRaceStatistics(run);
        else
            race->StoreTrainingRun();
        if (!run || run->GetRunState() != RUN_STATE_FINISHED) {
            race->SetHudLayout(0, false);
            race->SetState(race->GetDisqualifiedState());
            return true;
        }
        Avatar* ghost = race->HasSkier(race->GetGhostSkier()) ? race->GetGhostSkier() : nullptr;
        race->SetHudLayout(4, ghost != nullptr);
        if (GuiDialog* panel = race->GetPlayerPanel()) {
            panel->SetText("name", player->GetPlayerName());
            panel->SetText("time", FormatRaceTime(player->GetRaceTime(), 3));
        }
        if (GuiDialog* panel = ghost ? race->GetGhostPanel() : nullptr) {
            const int count = ghost->GetRecordedCheckpointCount();
            panel->SetText("name", ghost->GetPlayerName());
            // The ghost's time is its last recorded checkpoint time, or 0 when it recorded none.
            panel->SetText("time", FormatRaceTime(count > 0 ? ghost->GetRecordedCheckpointTime(count - 1) : 0, 3));
            race->ShowGhostFlag();
        }
        if (BeatsBestTime(*race, *player))
            race->ShowFinishLineAd();
        if (race->GetRaceKind() != 0)
            race->SetState(race->GetSendGameState());
        else
            race->SetState(race->GetFinishedState());
        return true;
    }
    if (event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // Only the release of Escape pauses, yet every key event is consumed here and never
        // reaches the shared racing handling.
        if (!key.IsDown() && key.GetKeyCode() == Key::Escape) {
            race->Pause();
            race->SetState(race->GetPausedState());
        }
        return true;
    }
    return StateRaceRacing::HandleEvent(event);
}

void StateRaceLiveRacing::NotifyDeactivation(ModeState* next)
{
    if (KroSystem::mpSystem)
        KroSystem::mpSystem->SetRacingSwitch(true);
    if (GuiSystem* gui = RaceGui()) {
        // Each panel is closed only while open, and its pointer is cleared either way.
        for (GuiDialog** panel : {&mpTrackPositionPanel, &mpJumpPanel}) {
            if (*panel && gui->IsOpen(*panel))
                gui->CloseDialog(*panel, 0);
            *panel = nullptr;
        }
    }
    mpTrackPositionPanel = nullptr;
    mpJumpPanel = nullptr;
    if (KroSystem::mpSystem)
        KroSystem::mpSystem->SetRacingSwitch(true);
    StateRaceRacing::NotifyDeactivation(next);
}
