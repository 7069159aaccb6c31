/*
 * Checks the game's type records directly: each record's exact name and direct base, and how
 * IsDerived and IsExactly tell sibling records apart, whether asked of an object or of a record
 * itself. Also checks that a RaceStoppedEvent keeps a counted reference to its run until it is
 * destroyed, and that the program-wide friend name and replay run start empty.
 */
#include "game/app/ClassRegistration.h"
#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/race/PanoramaCameraController.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/StateLoading.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Direct bases only; Avatar has none, so GetBaseType must be null, and SegmentedCurve and
// SegmentedCurved both hang straight off Object.
TEST(ClassTypesTest, NamesAndBasesOfTheGamesRecords)
{
    struct Case {
        const Du3::Rtti& type;
        const char* name;
        const Du3::Rtti* base;
    };
    const Case cases[] = {
        {PlayerData::TYPE, "Du3.PlayerData", &Du3::Object::TYPE},
        {RaceData::TYPE, "Du3.RaceData", &Du3::Object::TYPE},
        {RaceCheckpointEvent::TYPE, "Du3.RaceCheckpointEvent", &Event::TYPE},
        {RaceJumpEvent::TYPE, "Du3.RaceJumpEvent", &Event::TYPE},
        {RaceStartEventType, "Du3.RaceStartEvent", &Event::TYPE},
        {RaceStoppedEvent::TYPE, "Du3.RaceStoppedEvent", &Event::TYPE},
        {StateRaceLiveGetGhostType, "StateRaceLiveGetGhost", &ModeState::TYPE},
        {SegmentedCurve::TYPE, "SegmentedCurve", &Du3::Object::TYPE},
        {SegmentedCurved::TYPE, "SegmentedCurved", &Du3::Object::TYPE},
        {CameraPhysicsControllerP2::TYPE, "CameraPhysicsControllerP2", &Du3::Controller::TYPE},
        {PanoramaCameraController::TYPE, "Du3.PanoramaCameraController", &Du3::Controller::TYPE},
        {Avatar::TYPE, "Avatar", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type.GetName(), c.name);
        EXPECT_EQ(c.type.GetBaseType(), c.base) << c.name;
    }
}

// Records under the same base stay apart: a jump event is an Event and exactly a RaceJumpEvent,
// but never a checkpoint or key event, and unrelated records do not derive from one another even
// when one's name extends the other's.
TEST(ClassTypesTest, EventsAreToldApartByTheirRecords)
{
    RaceCheckpointEvent checkpoint(2, nullptr);
    RaceJumpEvent jump(true, 17.5, nullptr);
    const Event& event = jump;
    EXPECT_TRUE(event.IsDerived(Event::TYPE));
    EXPECT_TRUE(event.IsExactly(RaceJumpEvent::TYPE));
    EXPECT_FALSE(event.IsDerived(RaceCheckpointEvent::TYPE));
    EXPECT_FALSE(event.IsDerived(KeyEvent::TYPE));
    EXPECT_FALSE(checkpoint.IsDerived(RaceStartEventType));
    // Here IsDerived is asked of a free record rather than of an object, as these two records have
    // no class TYPE shown.
    EXPECT_TRUE(RaceStartEventType.IsDerived(Event::TYPE));
    EXPECT_EQ(checkpoint.GetCheckpointIndex(), 2);
    EXPECT_TRUE(jump.IsLanded());
    EXPECT_EQ(jump.GetLength(), 17.5);

    EXPECT_TRUE(StateRaceLiveGetGhostType.IsDerived(ModeState::TYPE));
    EXPECT_FALSE(StateRaceLiveGetGhostType.IsDerived(StateLoading::TYPE));
    EXPECT_FALSE(SegmentedCurve::TYPE.IsDerived(SegmentedCurved::TYPE));
    EXPECT_FALSE(RaceData::TYPE.IsDerived(PlayerData::TYPE));
}

// The run starts with one reference from `run`; the event adds a second (2), and destroying the
// event takes it back to 1, so the event neither copies nor leaks the run.
TEST(ClassTypesTest, AStoppedEventHoldsItsRunUntilDeleted)
{
    Du3::Pointer<RaceData> run = new RaceData(new PlayerData(1), 3, 0, 0, 7);
    auto stopped = std::make_unique<RaceStoppedEvent>(nullptr, run);
    EXPECT_EQ(run->GetReferences(), 2);
    EXPECT_EQ(stopped->GetRaceData(), run.Get());
    stopped.reset();
    EXPECT_EQ(run->GetReferences(), 1);
}

TEST(ClassTypesTest, ProgramWideObjectsStartEmpty)
{
    EXPECT_TRUE(FriendName.empty());
    EXPECT_EQ(ReplayRaceData.Get(), nullptr);
}

} // namespace
