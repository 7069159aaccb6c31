/*
 * Checks the stream layout of PlayerData, RaceData and KeyEventStream byte for byte against blocks
 * written by hand with StreamBytes. It also covers defaults, load-and-save round trips, UTF-8 name
 * decoding, refusal of streams that do not fit, stepwise key reading and debug strings. Each field
 * helper writes an 8-byte object part, then the fields in the order the record streams them. Save
 * inserts one object and streams it together with the records it links, which take the next link
 * ids. The suite initialises Du3::Main once, before any stream is used.
 */
#include "game/physics/RaceData.h"
#include "game/physics/SkierKey.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"
#include "tests/platform/foundation/object/StreamBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct RaceDataTest : ::testing::Test {
    static void SetUpTestSuite() { Du3::Main::Initialize(); }
};

std::vector<unsigned char> Save(const Du3::Object* object)
{
    Du3::Stream stream;
    stream.Insert(object);
    std::vector<unsigned char> bytes;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; on failure the bytes still come back and the comparison fails.
    EXPECT_TRUE(stream.Save(bytes));
    return bytes;
}

StreamBytes Float(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    // The float is written as its raw bit pattern through U32, so it takes the same byte order as
    // every other 32-bit field.
    return StreamBytes().U32(bits);
}

// The PlayerData fields after the Object part, as the stream holds them.
StreamBytes PlayerFields(const std::string& utf8Name, uint32_t edition, uint8_t gender, float suitHue)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    // The order is name, edition, gender, suit style 4, suit hue, detail hue 0.5. These match the
    // values that MakePlayer sets.
    fields.Text(utf8Name).U32(edition).U8(gender).U32(4).Append(Float(suitHue)).Append(Float(0.5f));
    // Ski style 2, grip 30, carve 100 (the default, since MakePlayer leaves it), and speed 70.
    return fields.U32(2).U32(30).U32(100).U32(70);
}

PlayerData* MakePlayer(const std::wstring& name)
{
    auto* player = new PlayerData(3);
    player->SetPlayerName(name);
    player->SetGender(1);
    player->SetSuitStyle(4);
    player->SetSuitHue(0.25f);
    player->SetDetailHue(0.5f);
    player->SetSkiStyle(2);
    player->SetGrip(30);
    player->SetSpeed(70);
    return player;
}

// A RaceData record (link id 1) whose player is record 2 and key recording record 3.
StreamBytes RaceFields(const std::vector<uint32_t>& checkpointTimes, uint32_t playerID = 2, uint32_t keysID = 3)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    // The fields run: player link, track 12, weather 1, race kind 2, key link, credit 4711, two
    // fields not set through MakeRun (1 and 0), distance 1534 and race time 83250. The constructor
    // arguments (12,1,2,4711) and the setters fix the known ones.
    fields.U32(playerID).U32(12).U32(1).U32(2).U32(keysID).U32(4711).U32(1).U32(0).U32(1534).U32(83250);
    fields.U32(static_cast<uint32_t>(checkpointTimes.size()));
    for (uint32_t time : checkpointTimes)
        fields.U32(time);
    // Top speed comes after the variable list of times. The gate index set by MakeRun has no field
    // here.
    return fields.U32(91000);
}

StreamBytes KeyFields(const std::vector<KeyEventStream::KeyChange>& changes)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    fields.U32(static_cast<uint32_t>(changes.size()));
    for (const auto& change : changes)
        fields.U32(static_cast<uint32_t>(change.step)).U32(static_cast<uint32_t>(change.key)).U8(change.pressed);
    return fields;
}

Du3::Pointer<RaceData> MakeRun(int checkpoints)
{
    Du3::Pointer<RaceData> run = new RaceData(MakePlayer(L""), 12, 1, 2, 4711);
    run->SetRunState(RUN_STATE_FINISHED);
    run->SetDistance(1534);
    run->SetRaceTimeMs(83250);
    for (int i = 0; i < checkpoints; ++i)
        run->AddCheckpointTimeMs(20000 * (i + 1));
    run->SetTopSpeed(91000);
    run->SetGateIndex(9);
    run->GetKeyEvents()->Push(0, SKIER_KEY_ACCELERATE, true);
    run->GetKeyEvents()->Push(250, SKIER_KEY_LEFT, true);
    return run;
}

TEST_F(RaceDataTest, PlayerDataWithAnEmptyNameStreams37BytesAfterItsObjectPart)
{
    Du3::Pointer<PlayerData> player = MakePlayer(L"");
    StreamBytes fields = PlayerFields("", 3, 1, 0.25f);
    // Worked size: an empty name takes 4 bytes, plus 4 edition, 1 gender, 4 suit style, 4+4 hues,
    // 4 ski style, 4 grip, 4 carve and 4 speed, giving 37.
    EXPECT_EQ(fields.bytes.size(), 8u + 37u);
    EXPECT_EQ(player->GetDiskUsed(), 8 + 37);
    // The header lists the top record's link id, 1, and a record count of 1.
    StreamBytes expected = StreamBytes::Header({1}, 1).Append(StreamBytes::Record("Du3.PlayerData", 1, fields));
    EXPECT_EQ(Save(player), expected.bytes);
}

TEST_F(RaceDataTest, RaceDataLayoutWithZeroAndThreeCheckpoints)
{
    for (int checkpoints : {0, 3}) {
        Du3::Pointer<RaceData> run = MakeRun(checkpoints);
        std::vector<uint32_t> times;
        for (int i = 0; i < checkpoints; ++i)
            times.push_back(static_cast<uint32_t>(20000 * (i + 1)));
        StreamBytes fields = RaceFields(times);
        // Ten leading words (40), the count (4) and the top speed (4) make 48. Each checkpoint
        // adds 4, so 3 checkpoints give 60.
        EXPECT_EQ(fields.bytes.size(), 8u + (checkpoints == 0 ? 48u : 60u));
        EXPECT_EQ(run->GetDiskUsed(), 8 + 48 + 4 * checkpoints);
        // Register order gives the ids: the record, its player, its key recording.
        StreamBytes expected = StreamBytes::Header({1}, 3)
                                   .Append(StreamBytes::Record("Du3.RaceData", 1, fields))
                                   .Append(StreamBytes::Record("Du3.PlayerData", 2, PlayerFields("", 3, 1, 0.25f)))
                                   .Append(StreamBytes::Record("KeyEventStream", 3,
                                                               KeyFields({{0, 2, true}, {250, 0, true}})));
        EXPECT_EQ(Save(run), expected.bytes) << checkpoints;
    }
}

TEST_F(RaceDataTest, DefaultsOfNewRecords)
{
    PlayerData player;
    EXPECT_EQ(player.GetPlayerName(), L"");
    EXPECT_EQ(player.GetGender(), 0);
    EXPECT_EQ(player.GetSuitStyle(), 0);
    EXPECT_EQ(player.GetSuitHue(), 0.0f);
    EXPECT_EQ(player.GetDetailHue(), 0.0f);
    EXPECT_EQ(player.GetSkiStyle(), 0);
    EXPECT_EQ(player.GetGrip(), 0);
    EXPECT_EQ(player.GetCarve(), 100);
    EXPECT_EQ(player.GetSpeed(), 0);

    Du3::Pointer<RaceData> run = new RaceData(new PlayerData(2), 7, 3, 1, 99);
    EXPECT_EQ(run->GetRunState(), RUN_STATE_RUNNING);
    EXPECT_EQ(run->GetFormat(), 1);
    EXPECT_EQ(run->GetDistance(), 0);
    EXPECT_EQ(run->GetRaceTimeMs(), 0);
    EXPECT_EQ(run->GetTopSpeed(), 0);
    EXPECT_EQ(run->GetCheckpointQuantity(), 0);
    // With no checkpoints, asking for one returns 0 instead of reading out of range.
    EXPECT_EQ(run->GetCheckpointTimeMs(0), 0);
    EXPECT_EQ(run->GetGateIndex(), 0);
    EXPECT_EQ(run->GetTrack(), 7);
    EXPECT_EQ(run->GetWeather(), 3);
    EXPECT_EQ(run->GetRaceKind(), 1);
    EXPECT_EQ(run->GetCredit(), 99);
    EXPECT_EQ(run->GetPlayerData()->GetEdition(), 2);
    ASSERT_NE(run->GetKeyEvents(), nullptr);
    EXPECT_EQ(run->GetKeyEvents()->GetQuantity(), 0);

    RaceData loaded;
    // A default-constructed record, the kind a load fills in, has neither link until one is read.
    EXPECT_EQ(loaded.GetPlayerData(), nullptr);
    EXPECT_EQ(loaded.GetKeyEvents(), nullptr);
}

TEST_F(RaceDataTest, LoadAndSaveAgainGivesTheSameBytes)
{
    Du3::Pointer<RaceData> run = MakeRun(3);
    // The name mixes two-byte, three-byte and four-byte UTF-8 characters, so the text encoding
    // must round-trip every length.
    run->GetPlayerData()->SetPlayerName(L"Zo\u00eb \u00d1and\u00fa \u96ea \U0001F3BF");
    std::vector<unsigned char> bytes = Save(run);

    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    auto* loaded = Du3::DynamicCast<RaceData>(loading.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    // Saving the loaded copy gives identical bytes, so every stored field is read back in the same
    // order it was written.
    EXPECT_EQ(Save(loaded), bytes);
    EXPECT_EQ(loaded->GetGateIndex(), 0); // not stored
    EXPECT_EQ(loaded->GetPlayerData()->GetPlayerName(), L"Zo\u00eb \u00d1and\u00fa \u96ea \U0001F3BF");
    EXPECT_EQ(loaded->GetCheckpointQuantity(), 3);
    EXPECT_EQ(loaded->GetCheckpointTimeMs(2), 60000);
    // Any index past the last checkpoint returns the last time, here the third, 60000.
    EXPECT_EQ(loaded->GetCheckpointTimeMs(7), 60000); // clamped
    EXPECT_EQ(loaded->GetKeyEvents()->GetChanges(), run->GetKeyEvents()->GetChanges());
    EXPECT_EQ(loaded->GetPlayerData()->GetSuitHue(), 0.25f);
    EXPECT_EQ(loaded->GetCredit(), 4711);
}

TEST_F(RaceDataTest, MalformedNameBytesDecodeWithReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::wstring name;
    };
    // Each invalid sequence must become the listed number of replacement characters, and valid
    // text after it must still decode.
    const Case cases[] = {
        {"A\xff" "B", L"A\uFFFDB"},
        {"\xe2\x82", L"\uFFFD"},                       // cut short
        {"\xc0\xaf" "x", L"\uFFFD\uFFFDx"},            // overlong
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},       // a surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xe2\x82\xac\xf0\x9f\x8e\xbf", L"\u20ac\U0001F3BF"},
    };
    for (const Case& c : cases) {
        StreamBytes stream =
            StreamBytes::Header({1}, 1).Append(StreamBytes::Record("Du3.PlayerData", 1, PlayerFields(c.bytes, 3, 0, 0)));
        Du3::Stream loading;
        ASSERT_TRUE(loading.Load(stream.bytes));
        EXPECT_EQ(Du3::DynamicCast<PlayerData>(loading.GetObjectAt(0))->GetPlayerName(), c.name);
    }
}

TEST_F(RaceDataTest, StreamsThatDoNotFitTheRecordsAreRefused)
{
    auto player = StreamBytes::Record("Du3.PlayerData", 2, PlayerFields("p", 3, 0, 0));
    auto keys = StreamBytes::Record("KeyEventStream", 3, KeyFields({{1, 1, true}}));
    auto load = [](const StreamBytes& stream) {
        Du3::Stream loading;
        return loading.Load(stream.bytes);
    };
    // The well-formed stream first, so that each refusal below is for its own fault.
    EXPECT_TRUE(load(StreamBytes::Header({1}, 3).Append(StreamBytes::Record("Du3.RaceData", 1, RaceFields({5}))).Append(player).Append(keys)));

    // Player and key links swapped: each is of the wrong type.
    EXPECT_FALSE(load(StreamBytes::Header({1}, 3)
                          .Append(StreamBytes::Record("Du3.RaceData", 1, RaceFields({5}, 3, 2)))
                          .Append(player)
                          .Append(keys)));
    // A checkpoint count beyond the bytes left.
    StreamBytes huge = StreamBytes::ObjectPart("");
    // A count of 0x10000000 times four bytes goes far past the end of the stream, so the load must
    // refuse rather than read on.
    huge.U32(0).U32(12).U32(1).U32(2).U32(0).U32(4711).U32(1).U32(0).U32(1534).U32(83250).U32(0x10000000).U32(9);
    EXPECT_FALSE(load(StreamBytes::Header({1}, 1).Append(StreamBytes::Record("Du3.RaceData", 1, huge))));
    // A key count beyond the bytes left.
    StreamBytes manyKeys = StreamBytes::ObjectPart("");
    manyKeys.U32(1000).U32(1).U32(1);
    // 1000 changes of 9 bytes each would need 9000 bytes, and only a few follow.
    EXPECT_FALSE(load(StreamBytes::Header({3}, 1).Append(StreamBytes::Record("KeyEventStream", 3, manyKeys))));
    // A gender flag other than 0 and 1.
    EXPECT_FALSE(load(StreamBytes::Header({2}, 1).Append(StreamBytes::Record("Du3.PlayerData", 2, PlayerFields("p", 3, 2, 0)))));

    // A negative checkpoint count is taken as none.
    StreamBytes negative = StreamBytes::ObjectPart("");
    // 0xFFFFFFFF read as a signed count is negative and taken as zero. The 9 that follows must
    // then land in top speed, which shows no times were consumed; player link 0 leaves no player.
    negative.U32(0).U32(12).U32(1).U32(2).U32(0).U32(4711).U32(1).U32(0).U32(1534).U32(83250).U32(0xFFFFFFFF).U32(9);
    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(StreamBytes::Header({1}, 1).Append(StreamBytes::Record("Du3.RaceData", 1, negative)).bytes));
    auto* run = Du3::DynamicCast<RaceData>(loading.GetObjectAt(0));
    EXPECT_EQ(run->GetCheckpointQuantity(), 0);
    EXPECT_EQ(run->GetTopSpeed(), 9);
    EXPECT_EQ(run->GetPlayerData(), nullptr);
}

TEST_F(RaceDataTest, KeyEventsAreReadByStep)
{
    KeyEventStream keys;
    keys.Push(0, SKIER_KEY_LEFT, true);
    keys.Push(0, SKIER_KEY_JUMP, true);
    keys.Push(5, SKIER_KEY_LEFT, false);
    // ReadEvent walks a cursor through the changes in pushed order, handing out those for the
    // asked step one per call.
    keys.Push(3, SKIER_KEY_RIGHT, true); // out of step order, as a foreign recording may be
    keys.Push(7, SKIER_KEY_CARVE, true);

    int key = -1;
    bool pressed = false;
    ASSERT_TRUE(keys.ReadEvent(0, key, pressed));
    EXPECT_EQ(key, SKIER_KEY_LEFT);
    EXPECT_TRUE(pressed);
    ASSERT_TRUE(keys.ReadEvent(0, key, pressed));
    EXPECT_EQ(key, SKIER_KEY_JUMP);
    // Both step-0 changes are used up, so a third call for step 0 finds nothing.
    EXPECT_FALSE(keys.ReadEvent(0, key, pressed));
    for (int step = 1; step < 5; ++step)
        EXPECT_FALSE(keys.ReadEvent(step, key, pressed)) << step;
    ASSERT_TRUE(keys.ReadEvent(5, key, pressed));
    EXPECT_EQ(key, SKIER_KEY_LEFT);
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(keys.ReadEvent(6, key, pressed));
    // The change recorded for step 3 after step 5 is passed over instead of blocking the rest.
    ASSERT_TRUE(keys.ReadEvent(7, key, pressed));
    EXPECT_EQ(key, SKIER_KEY_CARVE);
    EXPECT_FALSE(keys.ReadEvent(7, key, pressed));
    EXPECT_FALSE(keys.ReadEvent(8, key, pressed));

    // A copy (a replay of the run) reads from its first change, whatever the original read.
    Du3::Pointer<RaceData> run = MakeRun(0);
    // This read moves the original's cursor past its step-0 change.
    ASSERT_TRUE(run->GetKeyEvents()->ReadEvent(0, key, pressed));
    Du3::Pointer<Du3::Object> copy = run->Copy();
    auto* replay = Du3::DynamicCast<RaceData>(copy.Get());
    ASSERT_NE(replay, nullptr);
    // The copy's cursor starts at its first change even though the original's has moved on.
    ASSERT_TRUE(replay->GetKeyEvents()->ReadEvent(0, key, pressed));
    EXPECT_EQ(key, SKIER_KEY_ACCELERATE);
    // The original's cursor has already passed its only step-0 change.
    EXPECT_FALSE(run->GetKeyEvents()->ReadEvent(0, key, pressed));
}

TEST_F(RaceDataTest, DebugStrings)
{
    Du3::Pointer<PlayerData> player = MakePlayer(L"J\u00fcrg");
    auto tree = player->SaveStrings();
    // Six strings: the hues, grip, carve and speed are not listed.
    ASSERT_EQ(tree->GetStringQuantity(), 6);
    EXPECT_EQ(tree->GetString(0), "Du3.PlayerData <>");
    // The non-ASCII letter is written as '?' in the debug string.
    EXPECT_EQ(tree->GetString(1), "name = J?rg");
    EXPECT_EQ(tree->GetString(2), "edition = 3");
    EXPECT_EQ(tree->GetString(3), "gender = 1");
    EXPECT_EQ(tree->GetString(4), "suitstyle = 4");
    EXPECT_EQ(tree->GetString(5), "skistyle = 2");
    auto runTree = MakeRun(0)->SaveStrings();
    // A run gives a single line and no child nodes, so its player and keys are not nested in the
    // tree.
    EXPECT_EQ(runTree->GetStringQuantity(), 1);
    EXPECT_EQ(runTree->GetChildQuantity(), 0);
}

} // namespace
