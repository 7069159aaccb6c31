#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceData.h"
#include "game/race/PanoramaCameraController.h"
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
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

// One object of each of the game's streamable classes, each saved as a stream of its own (saving
// needs no factory), with whether loading it yields the object: the shadow's classes register a
// factory that makes nothing.
struct SavedObject {
    std::string type;
    std::vector<unsigned char> bytes;
    bool yieldsObject;
};

std::vector<SavedObject> SaveOneOfEach()
{
    const Du3::Pointer<Du3::Object> objects[] = {
        new PlayerData(1),
        new RaceData(new PlayerData(1), 3, 4, 0, 7),
        new PanoramaCameraController(nullptr, 1.0f, 1000.0f, 4.0f / 3.0f),
        new CameraPhysicsControllerP2(4.0f / 3.0f, 1.0f, 1000.0f),
        new ShadowMesh(new Du3::Vector3Array({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}), new Du3::IntArray({0, 1, 2})),
        new ShadowMeshController({}, nullptr, nullptr),
    };
    std::vector<SavedObject> saved;
    for (const Du3::Pointer<Du3::Object>& object : objects) {
        Du3::Stream stream;
        stream.Insert(object);
        SavedObject entry{object->GetType().GetName(), {}, !object->IsDerived(ShadowMesh::TYPE) &&
                                                            !object->IsDerived(ShadowMeshController::TYPE)};
        EXPECT_TRUE(stream.Save(entry.bytes)) << entry.type;
        saved.push_back(entry);
    }
    return saved;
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

// This program links the game library the way the game program does and calls none of its
// registrations: what is registered here was registered by the static initialisers alone. One
// test, since it watches the factory table before and after the initializers run.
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

    // A stream naming any of the six streamable classes loads only once the initializers ran.
    const std::vector<SavedObject> saved = SaveOneOfEach();
    for (const SavedObject& object : saved) {
        Du3::Stream before;
        EXPECT_FALSE(before.Load(object.bytes)) << object.type;
    }

    Du3::Main::Initialize();
    for (const SavedObject& object : saved) {
        Du3::Stream after;
        ASSERT_TRUE(after.Load(object.bytes)) << object.type;
        if (object.yieldsObject) {
            ASSERT_EQ(after.GetObjectCount(), 1) << object.type;
            EXPECT_EQ(after.GetObjectAt(0)->GetType().GetName(), object.type);
        } else {
            EXPECT_TRUE(after.GetObjectCount() == 0 || !after.GetObjectAt(0)) << object.type;
        }
    }
    for (const char* name : {"Du3.RaceData", "Du3.PlayerData", "KeyEventStream", "SegmentedCurve", "SegmentedCurved",
                             "ShadowMapEffect", "SkinningShader", "CameraPhysicsControllerP2", "Du3.PanoramaCameraController",
                             "Du3.ShadowMesh", "Du3.ShadowMeshController"})
        EXPECT_NE(Du3::Stream::FindFactory(name), nullptr) << name;
    EXPECT_EQ(Du3::Stream::FindFactory("RaceData"), nullptr);
    EXPECT_EQ(Du3::Stream::FindFactory("Du3.Racedata"), nullptr);
    ASSERT_TRUE(loading.Load(run.bytes));
    ASSERT_EQ(loading.GetObjectCount(), 1);
    EXPECT_STREQ(loading.GetObjectAt(0)->GetType().GetName(), "Du3.RaceData");
}

} // namespace
