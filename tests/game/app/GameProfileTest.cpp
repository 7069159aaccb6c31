/*
 * Tests a player profile that keeps its settings, password hashes, training races and statistics
 * records directly in an XML element, and the profile collection that saves them to a file and
 * loads them back. A test builds a profile over a bare TiXmlElement, or over an element parsed
 * into the fixture's document, or loads the real profile file from a temporary folder. Getters on
 * an empty element return defaults and add no children. Setters create child elements such as
 * "player", "sound" and "trainingraces". Each statistics record carries a check value that depends
 * on its position, and a later profile built over the same element must see the same list.
 */
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/XmlTools.h"
#include "runtime/HexText.h"
#include "runtime/Md5.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

class GameProfileTest : public ::testing::Test {
protected:
    // Points the engine's file root at this test's temporary folder, so loading and saving the
    // profile file in the round-trip test reads and writes only there.
    void SetUp() override { KroSystem::GetFileIO().SetRoot(mDir.Path().string()); }

    std::unique_ptr<GameProfileConfig> Load()
    {
        // The document is read from the root set in SetUp. EXPECT is used instead of ASSERT
        // because gtest's ASSERT macros only work in functions that return void.
        TiXmlDocument* document = ProfileConfig::LoadDocument();
        auto config = std::make_unique<GameProfileConfig>();
        EXPECT_TRUE(config->Init(document));
        return config;
    }

    // A profile over a parsed element, as the collection creates it when loading.
    std::unique_ptr<GameProfile> Parse(const std::string& inner)
    {
        // The document is reused, and one test parses twice, so the old tree is cleared first. A
        // profile returned earlier points into that old tree and must not be used after this call.
        mDocument.Clear();
        mDocument.Parse(("<profile id=\"p\">" + inner + "</profile>").c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(mDocument.Error());
        // The id passed here matches the root's id attribute, which the profile uses as its own id
        // and as its default ghost profile.
        return std::make_unique<GameProfile>(mDocument.RootElement(), "p");
    }

    // Builds one stat element whose crc is the record's check value at the given position. For
    // example, Stat(1, b, 1) writes id "1", Time "200" and the check value for position 1, so a
    // later change to Time leaves a crc that no longer matches.
    static std::string Stat(int id, const StatRecord& r, int position)
    {
        return "<stat id=\"" + std::to_string(id) + "\" TrackId=\"" + std::to_string(r.trackId) + "\" TournamentId=\"" +
               std::to_string(r.tournamentId) + "\" WeatherId=\"" + std::to_string(r.weatherId) + "\" Time=\"" +
               std::to_string(r.time) + "\" Meters=\"" + std::to_string(r.meters) + "\" Starts=\"" +
               std::to_string(r.starts) + "\" Finishes=\"" + std::to_string(r.finishes) + "\" Laps=\"" +
               std::to_string(r.laps) + "\" crc=\"" + std::to_string(r.ComputeCheckValue(position)) + "\"/>";
    }

    // Constructed before SetUp runs, so its path is ready when the file root is set.
    TempDir mDir;
    // Backs every profile that Parse returns.
    TiXmlDocument mDocument;
};

// A profile over an empty element, with its id as the only input.
TEST_F(GameProfileTest, AFreshProfileReadsTheDefaults)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "Anna");
    EXPECT_EQ(profile.GetNickname(), L"");
    EXPECT_FALSE(profile.IsRegistered());
    EXPECT_EQ(profile.GetGender(), 1);
    EXPECT_EQ(profile.GetSuitStyle(), -1);
    EXPECT_EQ(profile.GetSkiCarve(), 100);
    EXPECT_EQ(profile.GetSkiGrip(), 0);
    EXPECT_DOUBLE_EQ(profile.GetGlobalVolume(), 0.8);
    EXPECT_DOUBLE_EQ(profile.GetMusicVolume(), 0.8);
    EXPECT_FALSE(profile.GetSoundMine());
    EXPECT_EQ(profile.GetSelectedWeather(), 4);
    EXPECT_EQ(profile.GetGhostMode(), 1);
    EXPECT_TRUE(profile.GetShowGhost());
    EXPECT_TRUE(profile.GetMineGhost());
    // With no stored value, the ghost profile falls back to the id given to the constructor.
    EXPECT_EQ(profile.GetGhostProfile(), String("Anna"));
    // SDL scan codes of the default keys.
    EXPECT_EQ(profile.GetKeyLeft(), 80);
    EXPECT_EQ(profile.GetKeyRight(), 79);
    EXPECT_EQ(profile.GetKeyAccel(), 82);
    EXPECT_EQ(profile.GetKeyBreak(), 81);
    EXPECT_EQ(profile.GetKeyJump(), 44);
    EXPECT_EQ(profile.GetKeyCarve(), 224);
    EXPECT_EQ(profile.GetKeyCamera(), 6);   // C
    EXPECT_EQ(profile.GetKeyNext(), 17);    // N
    EXPECT_EQ(profile.GetKeyPrev(), 19);    // P
    // Both outputs start out non-empty, to show that GetPassword overwrites them with empty
    // strings instead of leaving them as they were.
    String hash("x"), legacy("y");
    profile.GetPassword(hash, legacy);
    EXPECT_EQ(hash, String());
    EXPECT_EQ(legacy, String());
    // Reading writes nothing.
    EXPECT_EQ(element.FirstChild(), nullptr);
}

// ResetKeyboard restores the default keys except Prev, which becomes the scan code of 'v' (25),
// not the fresh default 19 that belongs to P.
TEST_F(GameProfileTest, ResetKeyboardMakesPrevTheLetterV)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    profile.SetKeyLeft(4);
    profile.SetKeyNext(5);
    profile.ResetKeyboard();
    EXPECT_EQ(profile.GetKeyLeft(), 80);
    EXPECT_EQ(profile.GetKeyNext(), 17);
    EXPECT_EQ(profile.GetKeyPrev(), KroSystem::CharToScanCode('v'));
    // Pins the number as well, so a change to CharToScanCode cannot make both checks agree on a
    // wrong value.
    EXPECT_EQ(profile.GetKeyPrev(), 25);
}

// ResetSound returns true and writes the defaults into the element. The "mine" attribute is stored
// as "0" even though false is also its default.
TEST_F(GameProfileTest, ResetSound)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    profile.SetEffectsVolume(0.1);
    profile.SetSoundMine(true);
    EXPECT_TRUE(profile.ResetSound());
    EXPECT_DOUBLE_EQ(profile.GetEffectsVolume(), 0.8);
    EXPECT_FALSE(profile.GetSoundMine());
    EXPECT_STREQ(element.FirstChildElement("sound")->Attribute("mine"), "0");
}

TEST_F(GameProfileTest, SetPasswordWritesTheLegacyHashOnlyAfterThePassword)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    // The first argument is stored as the hash and the second as the legacy hash, and GetPassword
    // returns them in the same order.
    EXPECT_TRUE(profile.SetPassword("abc", "def"));
    String hash, legacy;
    profile.GetPassword(hash, legacy);
    EXPECT_EQ(hash, String("abc"));
    EXPECT_EQ(legacy, String("def"));

    // Without an element there is nowhere to write, so SetPassword reports failure.
    GameProfile detached(nullptr, "q");
    EXPECT_FALSE(detached.SetPassword("abc", "def"));
    // A hand-edited hash that is not ASCII reads as none.
    XmlTools::SetAttribute(&element, "player", "password", std::wstring(L"\u00e4bc"));
    profile.GetPassword(hash, legacy);
    EXPECT_EQ(hash, String());
    EXPECT_EQ(legacy, String("def"));
}

TEST_F(GameProfileTest, PasswordHashes)
{
    // RFC 1321's test vectors.
    EXPECT_EQ(GameProfile::HashPassword(L""), String("d47674ac2c7e54972b55dccb0338e717"));
    EXPECT_EQ(GameProfile::HashPassword(L"abc"), String("9098b617171e5464c43a69093fed6963"));
    // A non-ASCII password is hashed as UTF-8: "\u00e4" is the two bytes C3 A4.
    EXPECT_EQ(GameProfile::HashPassword(L"\u00e4"), String("849a5b3f87fd2576d25163d89659c143"));
    // The modified hash gives the same result for the same input and different results for
    // different inputs, including non-ASCII input.
    EXPECT_EQ(GameProfile::HashPasswordModified(L"\u00e4"), GameProfile::HashPasswordModified(L"\u00e4"));
    EXPECT_NE(GameProfile::HashPasswordModified(L"\u00e4"), GameProfile::HashPasswordModified(L"a"));

    // The modified hash must differ from plain MD5 of the same text and be 32 lowercase hex
    // digits.
    String modified = GameProfile::HashPasswordModified(L"abc");
    EXPECT_NE(modified, GameProfile::HashPassword(L"abc"));
    EXPECT_EQ(modified, GameProfile::HashPasswordModified(L"abc"));
    ASSERT_EQ(modified.GetLength(), 32);
    for (int i = 0; i < modified.GetLength(); ++i)
        EXPECT_TRUE((modified[i] >= '0' && modified[i] <= '9') || (modified[i] >= 'a' && modified[i] <= 'f'));
    // Pins the wide-string wrapper to ModifiedMD5 over the three ASCII bytes of "abc", with the
    // 16-byte digest rendered by BinToHex.
    uint8_t digest[16];
    ModifiedMD5(digest, "abc", 3);
    EXPECT_EQ(modified, BinToHex(digest, 16));
}

// CopySettings takes appearance, controls, sound, track, ghost and camera settings from another
// profile. It leaves behind identity, login, gender, the Next and Prev keys, training races and
// statistics.
TEST_F(GameProfileTest, CopySettings)
{
    TiXmlElement sourceElement("profile");
    GameProfile source(&sourceElement, "Src");
    source.SetNickname(L"racer");
    source.SetPassword("h1", "h2");
    source.SetRegistered(true);
    source.SetGender(2);
    source.SetSuitStyle(3);
    source.SetSkiStyle(4);
    source.SetSuitHue(1.5f);
    source.SetSkiGrip(12);
    source.SetMusicVolume(0.25);
    source.SetKeyLeft(4);
    source.SetKeyCamera(7);
    source.SetKeyNext(8);
    source.SetKeyPrev(9);
    source.SetSelectedTrack(3);
    source.SetGhostMode(2);
    source.SetGhostParameter(L"friend");
    source.SetCameraMode(1);
    source.SetTrainingRaceData(1, 2, "race");
    source.AddStat({1, -1, 2, 1000, 50, 1, 1, 1, 0});

    TiXmlElement element("profile");
    GameProfile copy(&element, "New");
    // These are set on the target before copying, so the checks below show that CopySettings
    // leaves them alone.
    copy.SetGender(1);
    copy.SetKeyNext(10);
    copy.CopySettings(source);
    EXPECT_EQ(copy.GetNickname(), L"");
    String hash("x"), legacy("y");
    copy.GetPassword(hash, legacy);
    EXPECT_EQ(hash, String());
    EXPECT_EQ(legacy, String());
    EXPECT_FALSE(copy.IsRegistered());
    // After copying, the "player" element marks the new profile as a beginner.
    EXPECT_STREQ(element.FirstChildElement("player")->Attribute("beginner"), "1");
    // The suit style is not taken from the source (3): the copy keeps the default -1, while the
    // ski style 4 is copied.
    EXPECT_EQ(copy.GetSuitStyle(), -1);
    EXPECT_EQ(copy.GetSkiStyle(), 4);
    EXPECT_EQ(copy.GetSuitHue(), 1.5f);
    EXPECT_EQ(copy.GetSkiGrip(), 12);
    EXPECT_DOUBLE_EQ(copy.GetMusicVolume(), 0.25);
    EXPECT_EQ(copy.GetKeyLeft(), 4);
    EXPECT_EQ(copy.GetKeyCamera(), 7);
    EXPECT_EQ(copy.GetSelectedTrack(), 3);
    EXPECT_EQ(copy.GetGhostMode(), 2);
    EXPECT_EQ(copy.GetGhostParameter(), L"friend");
    EXPECT_EQ(copy.GetCameraMode(), 1);
    EXPECT_EQ(copy.GetGhostProfile(), String("Src"));  // the source's default: its own id
    // Not copied:
    EXPECT_EQ(copy.GetGender(), 1);
    EXPECT_EQ(copy.GetKeyNext(), 10);
    EXPECT_EQ(copy.GetKeyPrev(), 19);
    String race;
    EXPECT_FALSE(copy.GetTrainingRaceData(1, 2, race));
    EXPECT_EQ(copy.GetStatCount(), 0);
}

// Training races are keyed by track and weather. Setting an existing key replaces its data, so
// three sets over two keys leave two stored elements.
TEST_F(GameProfileTest, TrainingRaces)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    String race;
    EXPECT_FALSE(profile.GetTrainingRaceData(1, 2, race));
    EXPECT_TRUE(profile.SetTrainingRaceData(1, 2, "first"));
    EXPECT_TRUE(profile.SetTrainingRaceData(1, 3, "other weather"));
    EXPECT_TRUE(profile.SetTrainingRaceData(1, 2, "better"));
    EXPECT_TRUE(profile.GetTrainingRaceData(1, 2, race));
    EXPECT_EQ(race, String("better"));
    int stored = 0;
    for (TiXmlElement* e = element.FirstChildElement("trainingraces")->FirstChildElement(); e; e = e->NextSiblingElement())
        ++stored;
    EXPECT_EQ(stored, 2);

    // Empty race data is accepted when stored but reads back as no race.
    EXPECT_TRUE(profile.SetTrainingRaceData(4, 4, ""));
    EXPECT_FALSE(profile.GetTrainingRaceData(4, 4, race));
    // Remove reports true only when it deleted something, so a second remove of the same key
    // returns false.
    EXPECT_TRUE(profile.RemoveTrainingRaceData(1, 2));
    EXPECT_FALSE(profile.RemoveTrainingRaceData(1, 2));
    EXPECT_FALSE(profile.GetTrainingRaceData(1, 2, race));
    EXPECT_TRUE(profile.GetTrainingRaceData(1, 3, race));
}

TEST_F(GameProfileTest, RemoveTrainingRaceDataRemovesEveryMatch)
{
    // Two entries share track 1 and weather 2, and a third has no weather attribute. Removal
    // deletes both matches but not the third, which has no weather to match.
    auto profile = Parse(R"(<trainingraces><trainingrace trackid="1" weather="2" racedata="a"/>
        <trainingrace trackid="1" weather="2" racedata="b"/><trainingrace trackid="1" racedata="c"/></trainingraces>)");
    EXPECT_TRUE(profile->RemoveTrainingRaceData(1, 2));
    String race;
    EXPECT_FALSE(profile->GetTrainingRaceData(1, 2, race));
    EXPECT_NE(mDocument.RootElement()->FirstChildElement("trainingraces")->FirstChildElement(), nullptr);
}

// Records whose track, tournament and weather all match are summed into one record. A different
// weather (1) or tournament (-1) starts a new record.
TEST_F(GameProfileTest, AddStatMergesRunsOfTheSameTrackWeatherAndTournament)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    profile.AddStat({3, 7, 2, 60000, 1200, 1, 1, 1, 0});
    profile.AddStat({3, 7, 2, 55000, 1100, 1, 0, 1, 0});
    EXPECT_EQ(profile.GetStatCount(), 1);
    profile.AddStat({3, 7, 1, 50000, 1000, 1, 1, 1, 0});
    profile.AddStat({3, -1, 2, 50000, 1000, 1, 1, 1, 0});
    EXPECT_EQ(profile.GetStatCount(), 3);

    // The file holds what the list holds, with valid check values: a reload sees the same.
    GameProfile reloaded(&element, "p");
    ASSERT_EQ(reloaded.GetStatCount(), 3);
    StatRecord first;
    // The oldest record comes out first. Its sums are time 60000+55000=115000, meters 2300, starts
    // 2, finishes 1+0=1 and laps 2.
    ASSERT_TRUE(reloaded.PopStat(first));
    EXPECT_EQ(first.trackId, 3);
    EXPECT_EQ(first.tournamentId, 7);
    EXPECT_EQ(first.weatherId, 2);
    EXPECT_EQ(first.time, 115000);
    EXPECT_EQ(first.meters, 2300);
    EXPECT_EQ(first.starts, 2);
    EXPECT_EQ(first.finishes, 1);
    EXPECT_EQ(first.laps, 2);
}

// Summed fields stop at INT_MAX instead of wrapping: INT_MAX-5 plus 100 becomes INT_MAX, while
// starts still adds up to 2.
TEST_F(GameProfileTest, SumsSaturate)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    profile.AddStat({1, 1, 1, INT_MAX - 5, 1, 1, 1, 1, 0});
    profile.AddStat({1, 1, 1, 100, 1, 1, 1, 1, 0});
    StatRecord record;
    ASSERT_TRUE(profile.PopStat(record));
    EXPECT_EQ(record.time, INT_MAX);
    EXPECT_EQ(record.starts, 2);
}

TEST_F(GameProfileTest, LoadingStopsAtAGapAndDropsTamperedRecords)
{
    const StatRecord a{1, -1, 1, 100, 10, 1, 1, 1, 0}, b{2, -1, 1, 200, 20, 1, 1, 1, 0}, c{3, -1, 1, 300, 30, 1, 1, 1, 0};
    // Ids 0, 1 and 3: two records (loading stops at the missing 2).
    EXPECT_EQ(Parse("<stats>" + Stat(0, a, 0) + Stat(1, b, 1) + Stat(3, c, 3) + "</stats>")->GetStatCount(), 2);

    // A record changed by hand (time raised, check value kept) is dropped.
    std::string tampered = Stat(1, b, 1);
    // Replaces the 10 characters of Time="200" with Time="900" and keeps the old crc, so the check
    // value no longer matches.
    tampered.replace(tampered.find("Time=\"200\""), 10, "Time=\"900\"");
    auto profile = Parse("<stats>" + Stat(0, a, 0) + tampered + Stat(2, c, 2) + "</stats>");
    // The edited record b is dropped, and a and c are kept.
    ASSERT_EQ(profile->GetStatCount(), 2);
    // The section was rewritten from the loaded list: a new record cannot land on an old one's id.
    profile->AddStat({4, -1, 1, 400, 40, 1, 1, 1, 0});
    GameProfile reloaded(mDocument.RootElement(), "p");
    ASSERT_EQ(reloaded.GetStatCount(), 3);
    StatRecord record;
    std::vector<int> tracks;
    while (reloaded.PopStat(record))
        tracks.push_back(record.trackId);
    // The order of loading is kept, and the record added after the rewrite comes last.
    EXPECT_EQ(tracks, (std::vector<int>{1, 3, 4}));
}

// PopStat removes the first record and renumbers the rest in the element, so the record for track
// 2 moves to id 0 and a reload finds no gap.
TEST_F(GameProfileTest, PopStatThenReloadKeepsTheRest)
{
    TiXmlElement element("profile");
    GameProfile profile(&element, "p");
    profile.AddStat({1, -1, 1, 100, 10, 1, 1, 1, 0});
    profile.AddStat({2, -1, 1, 200, 20, 1, 1, 1, 0});
    profile.AddStat({3, -1, 1, 300, 30, 1, 1, 1, 0});
    StatRecord record;
    ASSERT_TRUE(profile.PopStat(record));
    EXPECT_EQ(record.trackId, 1);
    TiXmlElement* stat = element.FirstChildElement("stats")->FirstChildElement("stat");
    EXPECT_STREQ(stat->Attribute("id"), "0");
    EXPECT_STREQ(stat->Attribute("TrackId"), "2");

    GameProfile reloaded(&element, "p");
    ASSERT_EQ(reloaded.GetStatCount(), 2);
    ASSERT_TRUE(reloaded.PopStat(record));
    EXPECT_EQ(record.trackId, 2);
    ASSERT_TRUE(reloaded.PopStat(record));
    EXPECT_EQ(record.trackId, 3);
    EXPECT_FALSE(reloaded.PopStat(record));
}

// Round trip through the real file. The id is given as UTF-8 bytes, and the nickname contains
// XML-special characters, a non-ASCII letter and a CJK character, all of which must come back
// unchanged.
TEST_F(GameProfileTest, SaveReloadRoundTripThroughTheRealFile)
{
    {
        // The first collection lives in this block and is destroyed before the file is loaded
        // again.
        auto config = Load();
        GameProfile* profile = static_cast<GameProfile*>(config->AddProfile("J\xc3\xbcrg"));
        ASSERT_NE(profile, nullptr);
        // Marks the profile active so the second load can find it through GetActive.
        config->SetActive(profile->GetId());
        profile->SetNickname(L"J\u00fcrg <&\"> \u6f22");
        profile->SetSuitHue(0.3f);
        profile->SetKeyJump(42);
        profile->SetTrainingRaceData(2, 1, "QUJD");
        profile->AddStat({2, 5, 1, 1234, 99, 1, 1, 1, 0});
        ASSERT_TRUE(config->Save());
    }
    auto config = Load();
    GameProfile* profile = config->GetGameProfile(config->GetActive());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetId(), String("J\xc3\xbcrg"));
    EXPECT_EQ(profile->GetNickname(), L"J\u00fcrg <&\"> \u6f22");
    EXPECT_EQ(profile->GetSuitHue(), 0.3f);
    EXPECT_EQ(profile->GetKeyJump(), 42);
    String race;
    EXPECT_TRUE(profile->GetTrainingRaceData(2, 1, race));
    EXPECT_EQ(race, String("QUJD"));
    EXPECT_EQ(profile->GetStatCount(), 1);
}

}
