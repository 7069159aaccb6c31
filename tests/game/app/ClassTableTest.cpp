// The game's type records as a table: each record's exact name and base, its place among all
// the others (IsDerived is true exactly for the records of its chain of bases), and a stream
// factory for exactly the streamable classes.
#include "game/app/ClassRegistration.h"
#include "game/menu/StateMenuCredits.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuHelp.h"
#include "game/menu/StateMenuLoading.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsControl.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuOptionsProfiles.h"
#include "game/menu/StateMenuOptionsSound.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuRegistration.h"
#include "game/menu/StateMenuStartQualifying.h"
#include "game/menu/StateMenuStartTournament.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/menu/StateMenuUpdater.h"
#include "game/menu/StateSplashMode.h"
#include "game/physics/Avatar.h"
#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceData.h"
#include "game/physics/RaceEvents.h"
#include "game/race/PanoramaCameraController.h"
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "game/race/StateRaceBadPerformance.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveRacing.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "game/race/StateRaceTvGetGhost.h"
#include "game/race/StateRaceTvMenu.h"
#include "game/race/StateRaceTvMode.h"
#include "game/race/StateRaceTvReplay.h"
#include "game/race/StateRaceRacing.h"
#include "game/race/StateRaceReplay.h"
#include "game/race/StateRaceStarting.h"
#include "game/race/StateRaceWatcher.h"
#include "platform/engine/Event.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/TriMesh.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One expected record: `type` is the record under test, `name` the exact name it must report,
// `base` is resolved through Record, and `factory` says whether Stream::FindFactory must find a
// factory under `name` once Main::Initialize has run.
struct Row {
    const Du3::Rtti& type;
    const char* name;
    const char* base; // a name of this table or of the engine's records below; null for none
    bool factory;
};

// The records of the engine and the foundation library that the game's records derive from.
const std::pair<const char*, const Du3::Rtti*> kEngineRecords[] = {
    {"ModeState", &ModeState::TYPE},         {"StateLoading", &StateLoading::TYPE},
    {"Event", &Event::TYPE},                 {"Object", &Du3::Object::TYPE},
    {"Controller", &Du3::Controller::TYPE},  {"TriMesh", &Du3::TriMesh::TYPE},
};

// Every record of the game, with its base and whether it streams.
const Row kTable[] = {
    {StateMenuMode::TYPE, "Du3.StateMenuMode", "ModeState", false},
    {StateMenuLoading::TYPE, "Du3.StateMenuLoading", "Du3.StateMenuMode", false},
    {StateMenuMain::TYPE, "Du3.StateMenuMain", "Du3.StateMenuMode", false},
    {StateMenuPlay::TYPE, "Du3.StateMenuPlay", "Du3.StateMenuMode", false},
    {StateMenuOptions::TYPE, "Du3.StateMenuOptions", "Du3.StateMenuMode", false},
    {StateMenuOptionsProfiles::TYPE, "Du3.StateMenuOptionsProfiles", "Du3.StateMenuMode", false},
    {StateMenuOptionsPlayer::TYPE, "Du3.StateMenuOptionsPlayer", "Du3.StateMenuMode", false},
    {StateMenuOptionsSound::TYPE, "Du3.StateMenuOptionsSound", "Du3.StateMenuMode", false},
    {StateMenuOptionsControl::TYPE, "Du3.StateMenuOptionsControl", "Du3.StateMenuMode", false},
    {StateMenuTrackSelection::TYPE, "Du3.StateMenuTrackSelection", "Du3.StateMenuMode", false},
    {StateMenuRegistration::TYPE, "Du3.StateMenuRegistration", "Du3.StateMenuMode", false},
    {StateMenuEditData::TYPE, "Du3.StateMenuEditData", "Du3.StateMenuMode", false},
    {StateMenuUpdater::TYPE, "Du3.StateMenuUpdater", "Du3.StateMenuMode", false},
    {StateMenuStartQualifying::TYPE, "Du3.StateMenuStartQualifying", "Du3.StateMenuMode", false},
    {StateMenuStartTournament::TYPE, "Du3.StateMenuStartTournament", "Du3.StateMenuMode", false},
    {StateMenuLogin::TYPE, "Du3.StateMenuLogin", "Du3.StateMenuMode", false},
    {StateMenuCredits::TYPE, "Du3.StateMenuCredits", "Du3.StateMenuMode", false},
    {StateMenuHelp::TYPE, "Du3.StateMenuHelp", "Du3.StateMenuMode", false},
    {Avatar::TYPE, "Avatar", nullptr, false},
    {PanoramaCameraController::TYPE, "Du3.PanoramaCameraController", "Controller", true},
    {PlayerData::TYPE, "Du3.PlayerData", "Object", true},
    {RaceData::TYPE, "Du3.RaceData", "Object", true},
    {RaceCheckpointEvent::TYPE, "Du3.RaceCheckpointEvent", "Event", false},
    {RaceJumpEvent::TYPE, "Du3.RaceJumpEvent", "Event", false},
    {RaceStartEventType, "Du3.RaceStartEvent", "Event", false},
    {RaceStoppedEvent::TYPE, "Du3.RaceStoppedEvent", "Event", false},
    {StateRaceLoading::TYPE, "StateRaceLoading", "StateLoading", false},
    {StateRaceStarting::TYPE, "StateRaceStarting", "ModeState", false},
    {StateRaceWatcher::TYPE, "StateRaceWatcher", "ModeState", false},
    {StateRaceReplay::TYPE, "StateRaceReplay", "StateRaceWatcher", false},
    {StateRaceRacing::TYPE, "StateRaceRacing", "StateRaceWatcher", false},
    {StateRaceBadPerformance::TYPE, "StateRaceBadPerformance", "ModeState", false},
    {StateRaceLiveStartMenu::TYPE, "StateRaceLiveStartMenu", "ModeState", false},
    {StateRaceLiveFriend::TYPE, "StateRaceLiveFriend", "ModeState", false},
    {StateRaceLiveNewGame::TYPE, "StateRaceLiveNewGame", "ModeState", false},
    {StateRaceLiveStarting::TYPE, "StateRaceLiveStarting", "StateRaceStarting", false},
    {StateRaceLiveRacing::TYPE, "StateRaceLiveRacing", "StateRaceRacing", false},
    {StateRaceLivePaused::TYPE, "StateRaceLivePaused", "ModeState", false},
    {StateRaceLiveGetGhostType, "StateRaceLiveGetGhost", "ModeState", false},
    {StateRaceLiveSendGame::TYPE, "StateRaceLiveSendGame", "ModeState", false},
    {StateRaceLiveFinished::TYPE, "StateRaceLiveFinished", "ModeState", false},
    {StateRaceLiveDisqualified::TYPE, "StateRaceLiveDisqualified", "ModeState", false},
    {StateRaceLiveReplay::TYPE, "StateRaceLiveReplay", "StateRaceReplay", false},
    {StateRaceLiveGetReplay::TYPE, "StateRaceLiveGetReplay", "ModeState", false},
    {StateRaceTvMode::TYPE, "StateRaceTvMode", "ModeState", false},
    {StateRaceTvMenu::TYPE, "StateRaceTvMenu", "StateRaceTvMode", false},
    {StateRaceTvGetGhost::TYPE, "StateRaceTvGetGhost", "StateRaceTvMode", false},
    {StateRaceTvReplay::TYPE, "StateRaceTvReplay", "StateRaceReplay", false},
    {ShadowMeshController::TYPE, "Du3.ShadowMeshController", "Controller", true},
    {ShadowMesh::TYPE, "Du3.ShadowMesh", "TriMesh", true},
    {CameraPhysicsControllerP2::TYPE, "CameraPhysicsControllerP2", "Controller", true},
    {StateSplashMode::TYPE, "StateSplashMode", "ModeState", false},
    {StateSplashModeInit::TYPE, "StateSplashModeInit", "StateSplashMode", false},
    {StateSplashModeLoading::TYPE, "StateSplashModeLoading", "StateSplashMode", false},
    {StateSplashModeFading::TYPE, "StateSplashModeFading", "StateSplashMode", false},
};

// Linear search of kTable for the first row whose name equals `name` exactly (case-sensitive
// std::string comparison); returns null for engine names and unknown names, which is how InChain
// and the top-finding loop know to stop climbing.
const Row* FindRow(const std::string& name)
{
    for (const Row& row : kTable)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Resolves a base name to its record, looking in the game's table first and the engine's records
// second; a null name gives null, which is what GetBaseType must return for a record without a
// base such as Avatar.
const Du3::Rtti* Record(const char* name)
{
    // Guards the std::string conversions below and FindRow, which would otherwise be handed a null
    // pointer.
    if (!name)
        return nullptr;
    if (const Row* row = FindRow(name))
        return &row->type;
    // Reached only for names that are not game rows; an unknown name falls through to null.
    for (const auto& [engineName, record] : kEngineRecords)
        if (std::string(engineName) == name)
            return record;
    return nullptr;
}

// Whether `ancestor` (a table name) is the row itself or lies on its chain of bases, following
// the table's base names.
bool InChain(const Row& row, const std::string& ancestor)
{
    // Climbs through table rows only: when `base` is null or an engine name, FindRow gives null
    // and the walk ends. Example: StateRaceLiveReplay → StateRaceReplay → StateRaceWatcher, then
    // "ModeState" is not a row, so "StateRaceWatcher" is found and "ModeState" is not.
    for (const Row* at = &row; at; at = at->base ? FindRow(at->base) : nullptr)
        if (ancestor == at->name)
            return true;
    // Reached also for an engine name as `ancestor`, since engine records are never rows; the test
    // checks engine ancestry separately.
    return false;
}

// For every row, checks its own name and base, then compares IsDerived against InChain for every
// pair of rows (a row counts as derived from itself), then checks IsDerived against each engine
// record.
TEST(ClassTableTest, EachRecordHasItsNameAndBaseAndDerivesFromExactlyItsChain)
{
    // Holds the names the records report, so two records answering to one name are caught even if
    // the table's own names differ.
    std::set<std::string> names;
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.type.GetName()).second) << "a second record of that name";
        EXPECT_STREQ(row.type.GetName(), row.name);
        // Asserted first: a misspelt base name would resolve to null and then wrongly pass the
        // next check for a record whose real base is null.
        ASSERT_TRUE(!row.base || Record(row.base)) << row.base;
        EXPECT_EQ(row.type.GetBaseType(), Record(row.base));
        // The inner loop runs over the whole table, so a record deriving from an unrelated row
        // fails as well as one missing a base it should have.
        for (const Row& other : kTable)
            EXPECT_EQ(row.type.IsDerived(other.type), InChain(row, other.name)) << "against " << other.name;
        // The engine's records: derived exactly from those the chain reaches.
        const Row* top = &row;
        // Climbs to the topmost game row of the chain, whose base is then null or an engine name.
        while (top->base && FindRow(top->base))
            top = FindRow(top->base);
        for (const auto& [engineName, record] : kEngineRecords) {
            // Example: StateRaceLiveReplay climbs to StateRaceWatcher, whose base is "ModeState",
            // so the record must derive from ModeState and from whichever engine records ModeState
            // itself derives from, and from no others. For Avatar `reached` is null, so it must
            // derive from none of the six.
            const Du3::Rtti* reached = Record(top->base);
            EXPECT_EQ(row.type.IsDerived(*record), reached && reached->IsDerived(*record)) << "against " << engineName;
        }
    }
}

// Factories are looked up after Main::Initialize; each row's `factory` flag must match exactly, so
// a factory registered for a non-streamable state fails just like a missing one.
TEST(ClassTableTest, ExactlyTheStreamableRecordsHaveAFactory)
{
    Du3::Main::Initialize();
    for (const Row& row : kTable)
        EXPECT_EQ(Du3::Stream::FindFactory(row.name) != nullptr, row.factory) << row.name;
    // The foundation's effects that the game's scenes hold.
    for (const char* name : {"SkinningShader", "ShadowMapEffect"})
        EXPECT_NE(Du3::Stream::FindFactory(name), nullptr) << name;
}

// A run that a replay left in the program-wide record is released at the program's exit, after
// the records and categories it uses (the sanitizer build runs this program with leak checks).
TEST(ClassTableTest, ARunLeftInTheReplayRecordIsReleasedAtExit)
{
    // The global pointer takes the run; a count of 1 shows it is the only holder, so nothing but
    // its release at exit frees the run and its player data.
    ReplayRaceData = new RaceData(new PlayerData(1), 3, 4, 0, 77);
    EXPECT_EQ(ReplayRaceData->GetReferences(), 1);
}

} // namespace
