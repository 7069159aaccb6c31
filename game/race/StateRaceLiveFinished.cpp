/*
 * Steps a finished live run through its pages. Page 0 shows nothing and counts down kFirstPageTime
 * seconds. Advance moves to the next page and, past the last, to the start menu. ShowPage closes
 * the previous page's dialogs before the next one opens. mPageCount is 1 here, so the pages are 0
 * and the training result. Activation remembers the send-game state when it comes straight from
 * it, and deactivation closes the dialogs and the finish-line ad.
 */
#include "game/race/StateRaceLiveFinished.h"

#include "game/app/GameGui.h"
#include "game/physics/Avatar.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

#include <string>

const Du3::Rtti StateRaceLiveFinished::TYPE("StateRaceLiveFinished", &ModeState::TYPE);

StateRaceLiveFinished::StateRaceLiveFinished(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveFinished::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveFinished::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveFinished::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    // Every activation restarts at page 0 with a full countdown.
    mCountdown = kFirstPageTime;
    mpSendGame = nullptr;
    mPageCount = 1;
    if (previous && previous->IsExactly(StateRaceLiveSendGame::TYPE))
        mpSendGame = static_cast<StateRaceLiveSendGame*>(previous);
    mPage = 0;
    ShowPage(mPage);
}

void StateRaceLiveFinished::Update(double dt)
{
    ModeState::Update(dt);
    // Only page 0 times out; later pages wait for a button.
    if (mPage != 0)
        return;
    mCountdown -= dt;
    if (mCountdown < 0.0)
        Advance();
}

bool StateRaceLiveFinished::HandleEvent(const Event& event)
{
    // The release of Escape skips page 0 early; on later pages the key goes to the base handling.
    if (mPage == 0 && event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        if (!key.IsDown() && key.GetKeyCode() == Key::Escape) {
            Advance();
            return true;
        }
    }
    return ModeState::HandleEvent(event);
}

void StateRaceLiveFinished::NotifyElementAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    if (element->HasID("okay") || element->HasID("next"))
        Advance();
    else if (element->HasID("game"))
        race->SetState(race->GetStartMenuState());
    else if (element->HasID("replay"))
        race->SetState(race->GetReplayState());
    else if (element->HasID("restart"))
        race->SetState(race->GetRestartState());
    else
        ModeState::NotifyElementAction(element);
}

void StateRaceLiveFinished::Advance()
{
    RaceLiveMode* race = GetLiveMode();
    // With mPageCount 1, Advance from page 0 shows page 1 (the result). From page 1, mPage is no
    // longer below the count, so the start menu follows.
    if (mPage < mPageCount) {
        if (mPage == 1)
            race->SetViewedSkier(nullptr, race->GetViewCameraMode());
        ++mPage;
        ShowPage(mPage);
    } else {
        race->SetState(race->GetStartMenuState());
    }
}

void StateRaceLiveFinished::CloseDialogs()
{
    for (GuiDialog* dialog : mDialogs)
        if (mpGuiSystem && mpGuiSystem->IsOpen(dialog))
            mpGuiSystem->CloseDialog(dialog);
    mDialogs.clear();
}

void StateRaceLiveFinished::ShowPage(int page)
{
    // Closing first means each page shows only its own dialogs; page 0 opens none.
    CloseDialogs();
    if (page == 0)
        return;
    RaceLiveMode* race = GetLiveMode();
    race->SetHudLayout(0, false);
    // The last page, and any page beyond it, is the result.
    if (page >= mPageCount)
        ShowTrainingResult();
}

void StateRaceLiveFinished::ShowTrainingResult()
{
    if (!mpGuiSystem)
        return;
    GuiDialog* dialog = mpGuiSystem->OpenDialog("race_result_train");
    if (!dialog)
        return;
    dialog->SetPosition(1, 1, 0.05f);
    mDialogs.push_back(dialog);
    RaceLiveMode* race = GetLiveMode();
    // This is the index of the final checkpoint. It is -1 for a track without checkpoints, and the
    // checks below then give times of 0.
    const int last = race->GetTrack().GetCheckpointPositions().GetQuantity() - 1;
    Avatar* player = race->HasSkier(race->GetPlayerSkier()) ? race->GetPlayerSkier() : nullptr;
    Avatar* ghost = race->HasSkier(race->GetGhostSkier()) ? race->GetGhostSkier() : nullptr;
    // A player who never reached the final checkpoint gets time 0.
    const int playerTime = player && last >= 0 && player->GetCheckpointCount() > last ? player->GetCheckpointTime(last) : 0;
    const int ghostTime =
        ghost && last >= 0 && ghost->GetRecordedCheckpointCount() > last ? ghost->GetRecordedCheckpointTime(last) : 0;
    // The ghost ranks first only with a nonzero time not slower than the player's, and a tie goes
    // to the ghost. For example, player 62500 and ghost 61900 put the ghost first. A ghost time of
    // 0, or a missing player, keeps the player's row first; with no player that row shows an empty
    // name.
    const bool ghostFirst = player && ghost && ghostTime != 0 && playerTime >= ghostTime;
    Avatar* first = ghostFirst ? ghost : player;
    Avatar* second = ghostFirst ? player : ghost;
    const int firstTime = ghostFirst ? ghostTime : playerTime;
    const int secondTime = ghostFirst ? playerTime : ghostTime;
    dialog->SetText("rank0", L"1");
    dialog->SetText("name0", first ? first->GetPlayerName() : std::wstring());
    dialog->SetText("time0", FormatRaceTime(firstTime, 3));
    if (second) {
        dialog->SetText("rank1", L"2");
        dialog->SetText("name1", second->GetPlayerName());
        dialog->SetText("time1", FormatRaceTime(secondTime, 3));
    } else {
        // Without a second skier, the second row is blanked.
        for (const char* id : {"rank1", "name1", "time1"})
            dialog->SetText(id, std::wstring());
    }
    // The five "first" and "second" cells are recoloured only when the ghost leads, so the ghost
    // and player colours follow the skiers rather than the rows.
    if (ghostFirst) {
        const ColorRGBA ghostColour = mpGuiSystem->GetColor("ghost");
        const ColorRGBA playerColour = mpGuiSystem->GetColor("player");
        for (int i = 0; i < 5; ++i) {
            dialog->SetColor("first" + std::to_string(i), ghostColour);
            dialog->SetColor("second" + std::to_string(i), playerColour);
        }
    }
}

void StateRaceLiveFinished::NotifyDeactivation(ModeState* next)
{
    CloseDialogs();
    GetLiveMode()->CloseFinishLineAd();
    ModeState::NotifyDeactivation(next);
}
