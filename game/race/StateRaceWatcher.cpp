/*
 * Tracks the jumps of the one skier that ResetJumpWatch picked; HandleEvent stores each of that
 * skier's jump events for the derived states' jump panel.
 */
#include "game/race/StateRaceWatcher.h"

#include "game/physics/RaceEvents.h"
#include "game/race/RaceMode.h"

const Du3::Rtti StateRaceWatcher::TYPE("StateRaceWatcher", &ModeState::TYPE);

StateRaceWatcher::StateRaceWatcher(RaceMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceWatcher::GetType() const
{
    return TYPE;
}

RaceMode* StateRaceWatcher::GetMode() const
{
    return static_cast<RaceMode*>(mpMode);
}

bool StateRaceWatcher::HandleEvent(const Event& event)
{
    if (event.IsDerived(RaceJumpEvent::TYPE)) {
        const auto& jump = static_cast<const RaceJumpEvent&>(event);
        if (jump.GetSkier() && jump.GetSkier() == mpWatchedSkier) {
            // Race time in seconds to whole milliseconds, truncated: 12.3456 s gives 12345 ms.
            mLandingTime = static_cast<int>(GetMode()->GetRaceTime() * 1000.0);
            mLanded = jump.IsLanded();
            mJumpLength = jump.GetLength() < 0.0 ? 0.0 : jump.GetLength();
            return true;
        }
    }
    return ModeState::HandleEvent(event);
}

void StateRaceWatcher::ResetJumpWatch()
{
    mJumpLength = 0.0;
    mpJumpPanel = nullptr;
    mLandingTime = 0;
    mLanded = true;
    mpWatchedSkier = GetMode()->GetViewedSkier();
}
