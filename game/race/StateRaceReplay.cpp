#include "game/race/StateRaceReplay.h"

#include "game/app/GameGui.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/race/RaceMode.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "runtime/Log.h"

#include <algorithm>
#include <climits>
#include <cstdint>

const Du3::Rtti StateRaceReplay::TYPE("StateRaceReplay", &StateRaceWatcher::TYPE);

namespace {

// How far past its record's stated end a replay that still runs is taken to have missed it (ms).
constexpr int kOverrunMs = 5000;

// The racer's name and edition flag of a run on a panel of the race HUD.
void ShowRacer(GuiDialog* panel, const RaceData* run)
{
    if (!panel || !run || !run->GetPlayerData())
        return;
    panel->SetText("name", run->GetPlayerData()->GetPlayerName());
    panel->SetImage("flag", GameGui::GetFlagElementName(run->GetPlayerData()->GetEdition()));
}

} // namespace

StateRaceReplay::StateRaceReplay(RaceMode* mode) : StateRaceWatcher(mode) {}

const Du3::Rtti& StateRaceReplay::GetType() const
{
    return TYPE;
}

void StateRaceReplay::SetRuns(RaceData* runToWatch, RaceData* secondRun)
{
    mspRunToWatch = runToWatch;
    mspSecondRun = secondRun;
}

void StateRaceReplay::NotifyActivation(ModeState* previous)
{
    StateRaceWatcher::NotifyActivation(previous);
    mpFirstReplaySkier = nullptr;
    mpSecondReplaySkier = nullptr;
    mPositionShown = 0;
    StartReplay();
    ResetJumpWatch();
}

void StateRaceReplay::StartReplay()
{
    RaceMode* race = GetMode();
    mSplitCounter = -1;
    mEndChecked = false;
    race->RemoveAllSkiers();
    mpFirstReplaySkier = mspRunToWatch ? race->CreateReplaySkier(mspRunToWatch, false) : nullptr;
    mpSecondReplaySkier = mspSecondRun ? race->CreateReplaySkier(mspSecondRun, false) : nullptr;
    race->SetViewedSkier(mpFirstReplaySkier, VIEWCAMERA_REPLAY);
    // A restart replaces the skiers: the jump watch follows the new first one, not the deleted.
    mpWatchedSkier = race->GetViewedSkier();
    race->SetHudLayout(1, mpSecondReplaySkier != nullptr);
    if (mspRunToWatch)
        ShowRacer(race->GetPlayerPanel(), mspRunToWatch);
    if (mspSecondRun)
        ShowRacer(race->GetGhostPanel(), mspSecondRun);
    race->StartPhysics();
    race->Resume();
}

void StateRaceReplay::CheckReplayEnd()
{
    if (mEndChecked || !mpFirstReplaySkier || !GetMode()->HasSkier(mpFirstReplaySkier))
        return;
    const RaceData* own = mpFirstReplaySkier->GetOwnRun();
    const RaceData* recorded = mpFirstReplaySkier->GetRecordedRun();
    if (!own || !recorded)
        return;
    mEndChecked = true;
    // A record saved while it ran ends at its time; one that ended ends the way it did.
    const int expectedState = recorded->GetRunState() == RUN_STATE_RUNNING ? RUN_STATE_STOPPED : recorded->GetRunState();
    if (own->GetRunState() == expectedState && own->GetRaceTimeMs() == recorded->GetRaceTimeMs())
        return;
    LogWarning("replay ended at %d ms in run state %d where its record states %d ms in run state %d: this build "
               "does not reproduce the record",
               own->GetRaceTimeMs(), own->GetRunState(), recorded->GetRaceTimeMs(), recorded->GetRunState());
}

bool StateRaceReplay::HandleEvent(const Event& event)
{
    if (event.IsDerived(RaceStoppedEvent::TYPE)) {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
        if (stopped.GetSkier() && stopped.GetSkier() == mpFirstReplaySkier)
            CheckReplayEnd();
    }
    if (event.IsDerived(RaceCheckpointEvent::TYPE)) {
        const auto& checkpoint = static_cast<const RaceCheckpointEvent&>(event);
        if (checkpoint.GetSkier() && checkpoint.GetSkier() == mpFirstReplaySkier) {
            mSplitStart = GetSplitClock();
            return true;
        }
    }
    return StateRaceWatcher::HandleEvent(event);
}

int StateRaceReplay::GetShownTime() const
{
    RaceMode* race = GetMode();
    Avatar* viewed = race->GetViewedSkier();
    int time = viewed ? viewed->GetRaceTime() : 0;
    // The replay skiers belong to the race: one it has removed since is not asked.
    Avatar* first = race->HasSkier(mpFirstReplaySkier) ? mpFirstReplaySkier : nullptr;
    if (!first)
        return time;
    const int recorded = first->GetRecordedCheckpointCount();
    if (recorded > 0 && first->GetRecordedCheckpointTime(recorded - 1) < time)
        time = first->GetRecordedCheckpointTime(recorded - 1);
    else if (first->GetRaceTime() < time)
        time = first->GetRaceTime();
    return time;
}

int StateRaceReplay::GetSplitClock() const
{
    return int(std::min(GetMode()->GetRaceTime() * 1000.0, double(INT_MAX)));
}

void StateRaceReplay::Update(double dt)
{
    StateRaceWatcher::Update(dt);
    RaceMode* race = GetMode();
    Avatar* second = race->HasSkier(mpSecondReplaySkier) ? mpSecondReplaySkier : nullptr;
    // The run's end, seen before the race may stop the skier (which keeps no finish in its state);
    // a replay still running 5 s past the end its record states will not get there.
    if (race->HasSkier(mpFirstReplaySkier)) {
        const RaceData* recorded = mpFirstReplaySkier->GetRecordedRun();
        if (mpFirstReplaySkier->GetRunState() != RUN_STATE_RUNNING ||
            (recorded && recorded->GetRunState() != RUN_STATE_RUNNING &&
             int64_t(mpFirstReplaySkier->GetRunClockMs()) > int64_t(recorded->GetRaceTimeMs()) + kOverrunMs))
            CheckReplayEnd();
    }
    const int shownTime = GetShownTime();
    race->UpdateRacePanels(race->GetViewedSkier(), second, mSplitCounter, mSplitStart, mPositionShown, shownTime, dt,
                           race->GetShownSpeed(true), nullptr, GetSplitClock());
    // Once the run is over and its split shown, the replay ends on the run's time in full.
    Avatar* first = race->HasSkier(mpFirstReplaySkier) ? mpFirstReplaySkier : nullptr;
    GuiDialog* panel = race->GetPlayerPanel();
    if (first && first == race->GetViewedSkier() && first->GetRunState() != RUN_STATE_RUNNING && race->GetHud() == 2 &&
        panel)
        panel->SetText("time", FormatRaceTime(shownTime, 3), GuiText::TYPE);
    Avatar* watched = race->HasSkier(mpWatchedSkier) ? mpWatchedSkier : nullptr;
    race->UpdateJumpPanel(watched, mLanded, mJumpLength, mLandingTime, mpJumpPanel);
}

void StateRaceReplay::NotifyDeactivation(ModeState* next)
{
    mspRunToWatch = nullptr;
    mspSecondRun = nullptr;
    GetMode()->SetHudLayout(0, false);
    if (mpJumpPanel && mpGuiSystem)
        mpGuiSystem->CloseDialog(mpJumpPanel, 0);
    mpJumpPanel = nullptr;
    StateRaceWatcher::NotifyDeactivation(next);
}
