#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "runtime/LogCategory.h"
#include "tests/platform/foundation/object/StreamBytes.h"

#include <gtest/gtest.h>

namespace {

// A race record with its player data and key recording, as a race-data text holds it.
StreamBytes RunStream()
{
    StreamBytes race = StreamBytes::ObjectPart("");
    race.U32(2).U32(8).U32(2).U32(1).U32(3).U32(5).U32(1).U32(3).U32(0).U32(0).U32(0).U32(0);
    StreamBytes player = StreamBytes::ObjectPart("");
    player.Text("Anna").U32(2).U8(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(100).U32(0);
    StreamBytes keys = StreamBytes::ObjectPart("");
    keys.U32(0);
    return StreamBytes::Header({1}, 3)
        .Append(StreamBytes::Record("Du3.RaceData", 1, race))
        .Append(StreamBytes::Record("Du3.PlayerData", 2, player))
        .Append(StreamBytes::Record("KeyEventStream", 3, keys));
}

const LogCategory* FindCategory(const char* name)
{
    const TArray<LogCategory*>& all = LogCategory::GetAll();
    for (int i = 0; i < all.GetQuantity(); ++i) {
        if (all[i]->GetName() == name)
            return all[i];
    }
    return nullptr;
}

// This program links the game library the way the game program does and refers to none of its
// classes: what is registered here was registered by the static initialisers alone. One test,
// since it watches the factory table before and after the initializers run.
TEST(ClassRegistrationTest, StaticInitialisersRegisterTheGamesClasses)
{
    for (const char* name : {"avatar", "physics"}) {
        const LogCategory* category = FindCategory(name);
        ASSERT_NE(category, nullptr) << name;
        EXPECT_EQ(category->GetThreshold(), 2) << name;
    }

    StreamBytes run = RunStream();
    Du3::Stream loading;
    EXPECT_EQ(Du3::Stream::FindFactory("Du3.RaceData"), nullptr);
    EXPECT_FALSE(loading.Load(run.bytes));

    Du3::Main::Initialize();
    for (const char* name : {"Du3.RaceData", "Du3.PlayerData", "KeyEventStream", "SegmentedCurve", "SegmentedCurved",
                             "ShadowMapEffect", "CameraPhysicsControllerP2", "Du3.PanoramaCameraController",
                             "Du3.ShadowMesh", "Du3.ShadowMeshController"})
        EXPECT_NE(Du3::Stream::FindFactory(name), nullptr) << name;
    EXPECT_EQ(Du3::Stream::FindFactory("RaceData"), nullptr);
    EXPECT_EQ(Du3::Stream::FindFactory("Du3.Racedata"), nullptr);
    ASSERT_TRUE(loading.Load(run.bytes));
    ASSERT_EQ(loading.GetObjectCount(), 1);
    EXPECT_STREQ(loading.GetObjectAt(0)->GetType().GetName(), "Du3.RaceData");
}

} // namespace
