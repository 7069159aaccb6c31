#include "game/app/ClassRegistration.h"

#include "game/physics/PlayerData.h"
#include "game/physics/RaceData.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/engine/KeyEventStream.h"

LogCategory& AvatarLog()
{
    // Made on first use, so that a static initialiser of another file that logs finds it.
    static LogCategory category("avatar", LOG_INFO);
    return category;
}

std::wstring FriendName;
Du3::Pointer<RaceData> ReplayRaceData;

namespace {

// Made before the program's entry runs, as every category of the game is.
const LogCategory& gAvatarLog = AvatarLog();

// The streamable classes whose records the game loads: race-data texts hold a RaceData with its
// PlayerData and KeyEventStream; scene files hold the track curves.
const bool gRegistered = RaceData::RegisterStream() && PlayerData::RegisterStream() &&
                         KeyEventStream::RegisterStream() && SegmentedCurve::RegisterStream() &&
                         SegmentedCurved::RegisterStream();

} // namespace
