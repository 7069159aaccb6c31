/*
 * Tests the text form of a recorded run. EncodeRaceData saves the RaceData object stream,
 * compresses it with bzip2 and writes Base64 of a header followed by the compressed bytes;
 * DecodeRaceData reverses that. The header holds the saved stream's size and the format number 5,
 * each as four little-endian bytes. Helpers build such texts by hand, from a real saved stream or
 * from hand-made records. Each header check, size check, decompression failure and malformed
 * object graph can then be hit alone, and a matching valid stream shows the refusals come from the
 * fault put in.
 */
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/utility/Base64.h"
#include "tests/platform/foundation/object/StreamBytes.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RaceDataTextTest : ::testing::Test {
    // Runs once for the whole suite, before any test saves or loads a stream.
    static void SetUpTestSuite() { Du3::Main::Initialize(); }
};

Du3::Pointer<RaceData> MakeRun()
{
    // Edition 2 is read back by GetEdition after decoding; the name holds non-ASCII characters so
    // that wide text has to survive the round trip.
    auto* player = new PlayerData(2);
    player->SetPlayerName(L"Ur\u0161ka \u5c71");
    player->SetGender(1);
    player->SetSuitStyle(3);
    player->SetSuitHue(0.75f);
    player->SetGrip(40);
    player->SetCarve(60);
    player->SetSpeed(20);
    Du3::Pointer<RaceData> run = new RaceData(player, 8, 2, 1, 123456);
    run->SetRunState(RUN_STATE_FINISHED);
    run->SetDistance(2110);
    run->SetRaceTimeMs(98765);
    run->AddCheckpointTimeMs(30000);
    run->AddCheckpointTimeMs(61000);
    run->AddCheckpointTimeMs(98765);
    run->SetTopSpeed(27500);
    // Steps 0, 7, ..., 2996 give 429 events, with the key cycling through the skier keys and the
    // pressed flag alternating, so the round trip compares a long change list.
    for (int step = 0; step < 3000; step += 7)
        run->GetKeyEvents()->Push(step, step % SKIER_KEY_COUNT, (step / 7) % 2 == 0);
    return run;
}

std::vector<uint8_t> Compress(const std::vector<unsigned char>& plain)
{
    // bzip2 output never exceeds the input plus 1% plus 600 bytes, so this buffer is large enough;
    // size is then updated to the bytes actually written.
    std::vector<uint8_t> out(plain.size() + plain.size() / 100 + 600);
    unsigned int size = static_cast<unsigned int>(out.size());
    // Block size 9 yields the 'BZh9' signature that the encoder's output is checked for; verbosity
    // 0 and work factor 30 are the library's usual settings.
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                       static_cast<unsigned int>(plain.size()), 9, 0, 30),
              BZ_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Header(uint32_t announced, uint32_t format)
{
    std::vector<uint8_t> header;
    // Least significant byte first: 0x01020304 becomes 04 03 02 01, followed by the format in the
    // same order.
    for (uint32_t value : {announced, format})
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return header;
}

// A race-data text of an object stream, with the header the caller wants.
RaceDataText MakeText(const std::vector<unsigned char>& stream, uint32_t announced, uint32_t format = 5)
{
    std::vector<uint8_t> record = Header(announced, format);
    std::vector<uint8_t> compressed = Compress(stream);
    record.insert(record.end(), compressed.begin(), compressed.end());
    return BinToBase64(record);
}
RaceDataText MakeText(const std::vector<unsigned char>& stream)
{
    // Announces the stream's real size, the only announced value the decoder accepts.
    return MakeText(stream, static_cast<uint32_t>(stream.size()));
}

std::vector<uint8_t> Bytes(const RaceDataText& text)
{
    std::vector<uint8_t> bytes;
    // Fails the test when the text is not valid Base64.
    EXPECT_TRUE(Base64ToBin(text, bytes));
    return bytes;
}

StreamBytes PlayerRecord(uint32_t id)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    fields.Text("Anna").U32(2).U8(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(100).U32(0);
    return StreamBytes::Record("Du3.PlayerData", id, fields);
}

StreamBytes KeysRecord(uint32_t id, uint32_t key)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    fields.U32(1).U32(10).U32(key).U8(1);
    return StreamBytes::Record("KeyEventStream", id, fields);
}

StreamBytes RaceRecord(uint32_t playerID, uint32_t keysID)
{
    StreamBytes fields = StreamBytes::ObjectPart("");
    // The first and fifth fields link the player record and the key-event record by their ids; the
    // null-link cases pass 0 there. The race record itself is always id 1.
    fields.U32(playerID).U32(8).U32(2).U32(1).U32(keysID).U32(5).U32(1).U32(3).U32(0).U32(0).U32(0).U32(0);
    return StreamBytes::Record("Du3.RaceData", 1, fields);
}

TEST_F(RaceDataTextTest, EncodeThenDecodeGivesTheSameRun)
{
    Du3::Pointer<RaceData> run = MakeRun();
    RaceDataText text;
    ASSERT_TRUE(EncodeRaceData(text, run));
    Du3::Pointer<RaceData> decoded = DecodeRaceData(text);
    ASSERT_NE(decoded.Get(), nullptr);
    // Decoding builds a new object rather than handing back the encoded one.
    EXPECT_NE(decoded.Get(), run.Get());
    EXPECT_EQ(decoded->GetTrack(), 8);
    EXPECT_EQ(decoded->GetWeather(), 2);
    EXPECT_EQ(decoded->GetRaceKind(), 1);
    EXPECT_EQ(decoded->GetCredit(), 123456);
    EXPECT_EQ(decoded->GetFormat(), 1);
    EXPECT_EQ(decoded->GetRunState(), RUN_STATE_FINISHED);
    EXPECT_EQ(decoded->GetDistance(), 2110);
    EXPECT_EQ(decoded->GetRaceTimeMs(), 98765);
    EXPECT_EQ(decoded->GetTopSpeed(), 27500);
    ASSERT_EQ(decoded->GetCheckpointQuantity(), 3);
    EXPECT_EQ(decoded->GetCheckpointTimeMs(1), 61000);
    const PlayerData* player = decoded->GetPlayerData();
    EXPECT_EQ(player->GetPlayerName(), L"Ur\u0161ka \u5c71");
    EXPECT_EQ(player->GetEdition(), 2);
    EXPECT_EQ(player->GetGender(), 1);
    EXPECT_EQ(player->GetSuitStyle(), 3);
    EXPECT_EQ(player->GetSuitHue(), 0.75f);
    EXPECT_EQ(player->GetGrip(), 40);
    EXPECT_EQ(player->GetCarve(), 60);
    EXPECT_EQ(player->GetSpeed(), 20);
    // The key events are compared as the whole change list.
    EXPECT_EQ(decoded->GetKeyEvents()->GetChanges(), run->GetKeyEvents()->GetChanges());

    // A failed save leaves the text as it was.
    RaceDataText kept = "kept";
    EXPECT_FALSE(EncodeRaceData(kept, nullptr));
    EXPECT_EQ(kept, "kept");
}

TEST_F(RaceDataTextTest, EncoderOutputStartsWithSizeFormatAndSignature)
{
    Du3::Pointer<RaceData> run = MakeRun();
    Du3::Stream stream;
    // The same run saved directly gives the size the header must announce.
    stream.Insert(run);
    std::vector<unsigned char> saved;
    ASSERT_TRUE(stream.Save(saved));

    RaceDataText text;
    ASSERT_TRUE(EncodeRaceData(text, run));
    std::vector<uint8_t> bytes = Bytes(text);
    ASSERT_GT(bytes.size(), 12u);
    std::vector<uint8_t> expected = Header(static_cast<uint32_t>(saved.size()), 5);
    expected.insert(expected.end(), {'B', 'Z', 'h', '9'});
    // Bytes 0-3 hold the size, 4-7 the format 5, and 8-11 the bzip2 signature.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), expected);
    // What follows the header is the bzip2 stream of the saved object stream, nothing more.
    std::vector<unsigned char> plain(saved.size());
    // The buffer is exactly the saved size, so any extra decompressed byte would make
    // decompression fail with a full output buffer.
    unsigned int plainSize = static_cast<unsigned int>(plain.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(plain.data()), &plainSize,
                                         reinterpret_cast<char*>(bytes.data() + 8),
                                         static_cast<unsigned int>(bytes.size() - 8), 0, 0),
              BZ_OK);
    EXPECT_EQ(plain, saved);
}

TEST_F(RaceDataTextTest, HeaderChecks)
{
    RaceDataText text;
    ASSERT_TRUE(EncodeRaceData(text, MakeRun()));
    std::vector<uint8_t> good = Bytes(text);

    // The neighbouring formats, zero, and 5 with its bytes in big-endian order are all refused.
    for (uint32_t format : {4u, 6u, 0u, 0x05000000u}) {
        std::vector<uint8_t> bytes = good;
        std::vector<uint8_t> header = Header(0, format);
        // Only bytes 4-7 are replaced, so the announced size stays right and the format alone is
        // at fault.
        std::copy(header.begin() + 4, header.end(), bytes.begin() + 4);
        EXPECT_EQ(DecodeRaceData(BinToBase64(bytes)).Get(), nullptr) << format;
    }
    // 11 bytes are refused whatever they hold; 12 with the right header reach decompression and
    // fail there.
    std::vector<uint8_t> eleven(good.begin(), good.begin() + 11);
    EXPECT_EQ(DecodeRaceData(BinToBase64(eleven)).Get(), nullptr);
    std::vector<uint8_t> twelve(good.begin(), good.begin() + 12);
    EXPECT_EQ(DecodeRaceData(BinToBase64(twelve)).Get(), nullptr);
    std::vector<uint8_t> unsigned_ = good;
    // Byte 9 is the 'Z' of the signature.
    unsigned_[9] = 'Y';
    EXPECT_EQ(DecodeRaceData(BinToBase64(unsigned_)).Get(), nullptr);
    EXPECT_NE(DecodeRaceData(BinToBase64(good)).Get(), nullptr);
}

TEST_F(RaceDataTextTest, AnnouncedSizeMustMatchTheStream)
{
    Du3::Pointer<RaceData> run = MakeRun();
    Du3::Stream stream;
    stream.Insert(run);
    std::vector<unsigned char> saved;
    ASSERT_TRUE(stream.Save(saved));
    uint32_t size = static_cast<uint32_t>(saved.size());

    EXPECT_NE(DecodeRaceData(MakeText(saved, size)).Get(), nullptr);
    // Too small, half, zero, one over and far over are all refused: only the exact size decodes.
    for (uint32_t announced : {size - 1, size / 2, 0u, size + 1, size + 1000})
        EXPECT_EQ(DecodeRaceData(MakeText(saved, announced)).Get(), nullptr) << announced;
}

TEST_F(RaceDataTextTest, HostileTextsDecodeToNull)
{
    RaceDataText good;
    ASSERT_TRUE(EncodeRaceData(good, MakeRun()));
    std::vector<uint8_t> goodBytes = Bytes(good);
    std::vector<uint8_t> truncated(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2);
    std::vector<uint8_t> corrupted = goodBytes;
    corrupted[corrupted.size() / 2] ^= 0x40;
    std::vector<uint8_t> huge = goodBytes;
    huge[3] = 0xFF; // announces more than 4 GB
    std::vector<uint8_t> overCap = goodBytes;
    std::vector<uint8_t> capHeader = Header(MAX_RACE_DATA_BYTES + 1, 5);
    // Only the four size bytes are replaced; the format stays 5.
    std::copy(capHeader.begin(), capHeader.begin() + 4, overCap.begin());

    // Builds a stream header with one top-level object id and the record count, then appends the
    // records.
    auto stream = [](const StreamBytes& records, uint32_t top, uint32_t count) {
        return StreamBytes::Header({top}, count).Append(records).bytes;
    };
    struct Case {
        const char* name;
        RaceDataText text;
    };
    // In 'wrongly typed link' the race record points its player link at the key-event record (id
    // 3) and its key link at the player record (id 2). In 'player data on top' the player record
    // is the top object instead of a race.
    const Case cases[] = {
        {"empty", ""},
        {"not Base64", "Zm9v!"},
        {"huge announced size", BinToBase64(huge)},
        {"announced size above the cap", BinToBase64(overCap)},
        {"truncated bzip2", BinToBase64(truncated)},
        {"corrupted bzip2", BinToBase64(corrupted)},
        {"not an object stream", MakeText(std::vector<unsigned char>(100, 'x'))},
        {"no player data", MakeText(stream(StreamBytes(RaceRecord(0, 3)).Append(KeysRecord(3, 1)), 1, 2))},
        {"no key events", MakeText(stream(StreamBytes(RaceRecord(2, 0)).Append(PlayerRecord(2)), 1, 2))},
        {"wrongly typed link",
         MakeText(stream(StreamBytes(RaceRecord(3, 2)).Append(PlayerRecord(2)).Append(KeysRecord(3, 1)), 1, 3))},
        {"player data on top", MakeText(stream(PlayerRecord(2), 2, 1))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeRaceData(c.text).Get(), nullptr) << c.name;

    // The same hand-made stream with a valid key decodes: each case above fails for its fault.
    Du3::Pointer<RaceData> run = DecodeRaceData(
        MakeText(stream(StreamBytes(RaceRecord(2, 3)).Append(PlayerRecord(2)).Append(KeysRecord(3, 5)), 1, 3)));
    ASSERT_NE(run.Get(), nullptr);
    EXPECT_EQ(run->GetPlayerData()->GetPlayerName(), L"Anna");
    // A key that is no skier key is a recorded key like any other (the replay steers without it).
    Du3::Pointer<RaceData> other = DecodeRaceData(
        MakeText(stream(StreamBytes(RaceRecord(2, 3)).Append(PlayerRecord(2)).Append(KeysRecord(3, 6)), 1, 3)));
    ASSERT_NE(other.Get(), nullptr);
    ASSERT_EQ(other->GetKeyEvents()->GetQuantity(), 1);
    EXPECT_EQ(other->GetKeyEvents()->GetChanges()[0].key, 6);
}

} // namespace
