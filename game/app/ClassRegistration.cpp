#include "game/app/ClassRegistration.h"

#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/physics/PhysicsLog.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceData.h"
#include "game/physics/SegmentedCurve.h"
#include "game/race/PanoramaCameraController.h"
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "platform/engine/Event.h"
#include "platform/engine/KeyEventStream.h"
#include "platform/engine/ModeState.h"
#include "platform/foundation/scene/Effect.h"

LogCategory& AvatarLog()
{
    // Made on first use, so that a static initialiser of another file that logs finds it.
    static LogCategory category("avatar", LOG_INFO);
    return category;
}

const Du3::Rtti StateRaceLiveGetGhostType("StateRaceLiveGetGhost", &ModeState::TYPE);
const Du3::Rtti RaceStartEventType("Du3.RaceStartEvent", &Event::TYPE);

std::wstring FriendName;
int FriendAction = 0;
Du3::Pointer<RaceData> ReplayRaceData;

namespace {

// Made before the program's entry runs, as every category of the game is.
const LogCategory& gAvatarLog = AvatarLog();
const LogCategory& gPhysicsLog = PhysicsLog();

// The streamable classes whose records the game loads: race-data texts hold a RaceData with its
// PlayerData and KeyEventStream; scene files hold the track curves; the skier's shadow needs the
// foundation's shadow-map effect. The skier's shadow classes register a factory that makes nothing,
// so that a stream never yields a shadow.
const bool gRegistered = RaceData::RegisterStream() && PlayerData::RegisterStream() &&
                         KeyEventStream::RegisterStream() && SegmentedCurve::RegisterStream() &&
                         SegmentedCurved::RegisterStream() && Du3::ShadowMapEffect::RegisterStream() &&
                         ShadowMesh::RegisterStream() && ShadowMeshController::RegisterStream();
// The cameras' controllers stream with the scene they control.
const bool gCamerasRegistered = CameraPhysicsControllerP2::RegisterStream() && PanoramaCameraController::RegisterStream();

} // namespace
