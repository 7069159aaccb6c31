// The race HUD: which panels a layout shows, what the racing and replay states write into them
// each frame, the jump panel, the adverts with the finish-line jingle and the ranking entries.
// The radar is in RaceRadar.cpp.
#include "game/app/Game.h"
#include "game/physics/Avatar.h"
#include "game/race/RaceMode.h"
#include "game/race/RaceSystems.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/Log.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The panels and what opens them: OpenHUD's mode, horizontal and vertical placement, margin.
struct Panel {
    const char* name;
    int horizontal, vertical;
};
constexpr Panel kPlayerName{"PlayerName", 2, 2};
constexpr Panel kPlayerTime{"PlayerTime", 2, 2};
constexpr Panel kPlayerSpeed{"PlayerSpeed", 2, 1};
constexpr Panel kGhostName{"GhostName", 2, 2};
constexpr Panel kPlayerJump{"PlayerJump", 0, 1};
constexpr Panel kMenuBack{"ad_menuback", 1, 1};
constexpr Panel kMenuBackSkier{"ad_menuback_skier", 0, 2};
constexpr Panel kFinishLine{"ad_finish_line", 0, 2};

// How long the first layout shows, how long a split time shows (ms), how far ahead a checkpoint
// starts its split display (track units), and how far a jump must be under way before its
// panel opens (units).
constexpr int kStartLayoutMs = 3000;
constexpr int kSplitDisplayMs = 5000;
constexpr int kSplitLookAhead = 100;
constexpr double kJumpPanelDistance = 10.0;
constexpr int kJumpPanelAfterLandingMs = 3000;

GuiDialog* Open(GuiSystem& gui, const Panel& panel)
{
    return gui.OpenHUD(panel.name, 0, panel.horizontal, panel.vertical, 0.0f);
}

void Close(GuiDialog*& panel)
{
    if (panel) {
        if (GuiSystem* gui = RaceGui())
            gui->CloseDialog(panel, 0);
    }
    panel = nullptr;
}

void SetNumber(GuiDialog* panel, const char* id, int number, const std::wstring& suffix = std::wstring())
{
    panel->SetText(id, number, 1, suffix, GuiNumber::TYPE);
}

// The truncated arc length of the skier's position along the track curve; 0 without a curve.
int TrackLength(const Track& track, Avatar& skier)
{
    const SegmentedCurve* curve = track.GetTrackCurve();
    if (!curve)
        return 0;
    const double length = curve->GetClosestLength(skier.GetPosition(), false);
    if (!(length > double(INT_MIN) && length < double(INT_MAX)))
        return length > 0 ? INT_MAX : INT_MIN;
    return int(length);
}

// The developer's track position: frames per second of the frame time (0 for a frame time of 0,
// which has no rate) and the track length.
std::wstring TrackPositionText(double frameTime, int length)
{
    int rate = 0;
    if (frameTime > 0.0)
        rate = 1.0 / frameTime < double(INT_MAX) ? int(1.0 / frameTime) : INT_MAX;
    wchar_t text[32];
    std::swprintf(text, 32, L"%d %d", rate, length);
    return text;
}

} // namespace

void RaceMode::SetHudLayout(int layout, bool withGhost)
{
    LogDebug("creating hud layout %d", layout);
    const bool showPlayer = layout == 1 || layout == 3 || layout == 4;
    const bool showTimePanel = layout == 2;
    const bool showSpeed = layout == 2 || layout == 3;
    const bool showRadar = layout == 1 || layout == 2 || layout == 3;
    const bool showGhost = withGhost && showPlayer;
    mHudLayout = layout;

    if (mpPlayerPanel) {
        const bool wrongKind = (showPlayer && mpPlayerPanel->HasID(kPlayerTime.name)) ||
                               (showTimePanel && mpPlayerPanel->HasID(kPlayerName.name));
        if (wrongKind || (!showPlayer && !showTimePanel))
            Close(mpPlayerPanel);
    }
    if (!showSpeed)
        Close(mpSpeedPanel);
    if (!showGhost)
        Close(mpGhostPanel);
    if (!showRadar && mpRadarPanel) {
        Close(mpRadarPanel);
        DropRadar();
    }

    GuiSystem* gui = RaceGui();
    if (!gui)
        return;
    if (showPlayer && !mpPlayerPanel) {
        mpPlayerPanel = Open(*gui, kPlayerName);
        // The advert beside the name shows in the first seconds of a run only.
        if (mpPlayerPanel)
            mpPlayerPanel->SetInvisible("ad_hud_player", layout != 1);
    } else if (showTimePanel && !mpPlayerPanel) {
        mpPlayerPanel = Open(*gui, kPlayerTime);
    }
    if (showSpeed && !mpSpeedPanel)
        mpSpeedPanel = Open(*gui, kPlayerSpeed);
    if (showGhost && !mpGhostPanel)
        mpGhostPanel = Open(*gui, kGhostName);
    if (showRadar && !mpRadarPanel)
        BuildRadar();
}

int RaceMode::GetHud()
{
    return mHudLayout;
}

void RaceMode::UpdateRacePanels(Avatar* watched, Avatar* second, int& splitCounter, int& splitStartMs,
                                int& positionShown, int timeMs, double dt, int& shownSpeed,
                                GuiDialog* trackPositionPanel, std::optional<int> splitClockMs)
{
    const int splitClock = splitClockMs.value_or(timeMs);
    if (!watched)
        return;
    const TArray<int>& checkpoints = mpTrack->GetCheckpointPositions();
    const int length = TrackLength(*mpTrack, *watched);
    const bool withGhost = second != nullptr;

    // The split display: from 100 units before the next checkpoint for five seconds.
    switch (mHudLayout) {
    case 2: {
        const int next = splitCounter + 1;
        if (next >= 0 && next < checkpoints.GetQuantity() && length <= checkpoints[next] &&
            int64_t(checkpoints[next]) < int64_t(length) + kSplitLookAhead) {
            splitStartMs = splitClock;
            SetHudLayout(3, withGhost);
        }
        break;
    }
    case 3:
        if (int64_t(splitClock) > int64_t(splitStartMs) + kSplitDisplayMs) {
            SetHudLayout(2, withGhost);
            ++splitCounter;
        }
        break;
    case 1:
        if (timeMs > kStartLayoutMs)
            SetHudLayout(2, withGhost);
        break;
    default:
        break;
    }

    // After the last split the next index is the count: the clamped access reads the last one.
    const int next = splitCounter + 1;
    const bool showsSplit = mHudLayout == 3 && checkpoints[next] < length && watched->GetCheckpointCount() > next;
    if (mpPlayerPanel) {
        const std::wstring time =
            showsSplit ? FormatRaceTime(watched->GetCheckpointTime(next), 3) : FormatRaceTime(timeMs, 1);
        mpPlayerPanel->SetText("time", time, GuiText::TYPE);
        mpPlayerPanel->SetText("name", watched->GetPlayerName(), GuiText::TYPE);
    }
    if (!positionShown) {
        positionShown = 1;
        if (mpPlayerPanel)
            SetNumber(mpPlayerPanel, "position", 1);
    }
    if (mpSpeedPanel) {
        // While a split time shows, so does the speed the skier passed the checkpoint with.
        if (!showsSplit)
            shownSpeed = int(int64_t(watched->GetSpeed()) * 360 / 100000);
        SetNumber(mpSpeedPanel, "kmh", shownSpeed);
    }
    Game* game = Game::Get();
    if (game && game->IsDeveloper() && trackPositionPanel)
        trackPositionPanel->SetText("pos", TrackPositionText(dt, length), GuiText::TYPE);

    if (second && mpGhostPanel) {
        const int recorded = second->GetRecordedCheckpointCount();
        const bool ghostPassed = next < recorded && second->GetRecordedCheckpointTime(next) < timeMs;
        std::wstring time;
        if (next < 0 || checkpoints[next] >= length) {
            // Before the checkpoint: how far behind the ghost that has passed it, else its time.
            if (ghostPassed) {
                time = FormatTimeDifference(int(int64_t(timeMs) - second->GetRecordedCheckpointTime(next)));
            } else {
                int shown = 0;
                if (recorded > 0)
                    shown = second->GetRecordedCheckpointTime(mHudLayout == 1 || mHudLayout == 4 ? recorded - 1 : next);
                time = FormatRaceTime(shown, 1);
            }
        } else {
            const int ghostTime = ghostPassed ? second->GetRecordedCheckpointTime(next) : timeMs;
            const int difference = int(int64_t(watched->GetCheckpointTime(next)) - ghostTime);
            time = FormatTimeDifference(difference);
            GuiSystem* gui = RaceGui();
            const ColorRGBA colour = gui ? gui->GetColor(difference < 0 ? "green" : "red") : ColorRGBA::White();
            mpGhostPanel->SetColor("bg1", colour, GuiImage::TYPE);
            mpGhostPanel->SetColor("bg2", colour, GuiImage::TYPE);
        }
        mpGhostPanel->SetText("time", time, GuiText::TYPE);
        mpGhostPanel->SetText("name", second->GetPlayerName(), GuiText::TYPE);
    }
}

void RaceMode::UpdateJumpPanel(Avatar* watched, bool landed, double jumpLength, int landingTimeMs,
                               GuiDialog*& jumpPanel)
{
    if (!jumpPanel) {
        GuiSystem* gui = RaceGui();
        if (gui && watched && !landed && watched->GetJumpDistance() > kJumpPanelDistance)
            jumpPanel = Open(*gui, kPlayerJump);
        if (!jumpPanel)
            return;
    }
    if (landed) {
        if (double(landingTimeMs) + kJumpPanelAfterLandingMs < mRaceTime * 1000.0) {
            Close(jumpPanel);
            return;
        }
        SetNumber(jumpPanel, "distance", int(jumpLength), L" m");
    } else if (watched) {
        SetNumber(jumpPanel, "distance", int(watched->GetJumpDistance()), L" m");
    }
}

void RaceMode::ShowMenuAds()
{
    GuiSystem* gui = RaceGui();
    if (!gui)
        return;
    if (!gui->IsOpen(mpAdMenuBack))
        mpAdMenuBack = Open(*gui, kMenuBack);
    if (!gui->IsOpen(mpAdMenuBackSkier))
        mpAdMenuBackSkier = Open(*gui, kMenuBackSkier);
}

void RaceMode::CloseMenuAds()
{
    GuiSystem* gui = RaceGui();
    for (GuiDialog** advert : {&mpAdMenuBack, &mpAdMenuBackSkier}) {
        if (gui && *advert && gui->IsOpen(*advert))
            gui->CloseDialog(*advert, 0);
        *advert = nullptr;
    }
}

void RaceMode::CloseFinishLineAd()
{
    GuiSystem* gui = RaceGui();
    if (gui && mpAdFinishLine && gui->IsOpen(mpAdFinishLine))
        gui->CloseDialog(mpAdFinishLine, 0);
    mpAdFinishLine = nullptr;
}

void RaceMode::ShowFinishLineAd()
{
    GuiSystem* gui = RaceGui();
    if (!gui || gui->IsOpen(mpAdFinishLine))
        return;
    mpAdFinishLine = Open(*gui, kFinishLine);
    if (!mpAdFinishLine)
        return;
    const int jingle = int(int64_t(mRaceTime) % 3);
    SoundRenderer* sound = RaceSound();
    // A jingle that cannot be read leaves none pending.
    mspJingleSample = sound ? sound->LoadSample(String("sounds/pomuru") + String(std::to_string(jingle)) + ".ogg")
                            : nullptr;
}

GhostEntry RaceMode::GetRankingEntry(bool first) const
{
    if (mRankingList.GetQuantity() < 2)
        return GhostEntry();
    return mRankingList[first ? 0 : 1];
}
