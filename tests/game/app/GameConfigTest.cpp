/*
 * Tests the XML configuration reader by parsing small inline documents into a GameConfig for one
 * edition and checking what each lookup returns and writes. The cases pin down three things for
 * every reader: which output parameters get written, which keep the caller's preset value, and
 * when a reader reports failure while still filling in what it could parse. The edition is fixed
 * when the config is built, so edition-dependent cases build a fresh config per edition. A final
 * test loads the shipped configuration and expects every reader to succeed with nothing logged.
 */
#include "game/app/GameConfig.h"
#include "platform/engine/FileIO.h"
#include "platform/engine/KroSystem.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parses the text into a heap TiXmlDocument and passes the pointer to GameConfig together with the
// edition and the language "de". A parse error fails the calling test, but the config is still
// built, so later expectations then report against whatever was parsed.
std::unique_ptr<GameConfig> Config(const char* xml, int edition = 1)
{
    auto* document = new TiXmlDocument();
    document->Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(document->Error()) << xml;
    return std::make_unique<GameConfig>(document, edition, "de");
}

// Each incomplete edition record fails in its own way. Edition 2 writes onlinemodes as "yes"
// rather than a digit and still reads as online. Edition 3 has no name. Edition 4 has an extra
// attribute and no changeuserdata.
const char* const Editions = R"(<c><editions>
    <edition id="1" name="One" onlinemodes="0" changeuserdata="0"/>
    <edition id="2" name="Two" onlinemodes="yes" changeuserdata="1"/>
    <edition id="3" onlinemodes="1" changeuserdata="1"/>
    <edition id="4" name="Four" onlinemodes="1" colour="red"/>
</editions></c>)";

TEST(GameConfigTest, Editions)
{
    // found is what GetEdition returns; the other fields are what the outputs and the two other
    // getters hold afterwards.
    struct Case {
        int edition;
        bool found;
        const char* name;
        bool online;
        bool changeUserData;
    };
    // A failed read still writes the fields it could parse. For example, edition 4 yields name
    // "Four" and online true while returning false. Edition 5 does not exist, so name stays empty
    // and online keeps the caller's false.
    const Case cases[] = {
        {1, true, "One", false, false},
        {2, true, "Two", true, true},
        {3, false, "", true, true},    // name missing
        {4, false, "Four", true, false},  // unexpected attribute; changeuserdata missing
        {5, false, "", false, false},
    };
    // A new config per case, because the edition is chosen at construction and not passed to the
    // getters.
    for (const Case& c : cases) {
        auto config = Config(Editions, c.edition);
        String name;
        bool online = false;
        EXPECT_EQ(config->GetEdition(name, online), c.found) << c.edition;
        EXPECT_EQ(name, String(c.name)) << c.edition;
        EXPECT_EQ(online, c.online) << c.edition;
        // GetEditionName matches the name GetEdition writes, including the empty name of a failed
        // or absent record.
        EXPECT_EQ(config->GetEditionName(), String(c.name)) << c.edition;
        EXPECT_EQ(config->CanChangeUserData(), c.changeUserData) << c.edition;
    }
}

// Track 4 lists checkpoint 2 before 1. Track 2 has no checkpoints element, while track 3 has an
// empty one. Track 5 has a non-numeric position, and track 6 lacks startposition. Track 8 mixes
// duplicate ids, a non-numeric id, a signed id and a checkpoint without a position.
const char* const Tracks = R"(<c><tracks>
    <track id="4" name="valley" startposition="-5"><checkpoints>
        <checkpoint id="2" position="20"/><checkpoint id="1" position="10"/>
    </checkpoints></track>
    <track id="2" name="open" startposition="3"/>
    <track id="3" name="empty" startposition="0"><checkpoints/></track>
    <track id="5" name="bad" startposition="1"><checkpoints>
        <checkpoint id="1" position="10"/><checkpoint id="2" position="x"/><checkpoint id="3" position="30"/>
    </checkpoints></track>
    <track id="6" name="nostart"><checkpoints/></track>
    <track id="8" name="odd" startposition="0"><checkpoints>
        <checkpoint id="1" position="10"/><checkpoint id="1" position="11"/><checkpoint id="x" position="5"/>
        <checkpoint id="+2" position="20"/><checkpoint id="3"/><checkpoint id="3" position="30"/>
    </checkpoints></track>
</tracks></c>)";

TEST(GameConfigTest, TrackIdsInFileOrder)
{
    // Ids come back in document order, not sorted: 4, 2, 3, 5, 6, 8, so index 4 holds 6.
    TArray<int> ids = Config(Tracks)->GetTrackIds();
    ASSERT_EQ(ids.GetQuantity(), 6);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[4], 6);
}

TEST(GameConfigTest, Tracks)
{
    struct Case {
        int id;
        bool result;
        const char* name;
        int start;
        std::vector<int> checkpoints;
        // True when the "missing checkpoints for track <name>" message appears in this case's log.
        bool logsMissingCheckpoints;
    };
    // Track 2 (no checkpoints element) fails and logs the missing checkpoints, whereas track 3
    // (empty element) succeeds with none and logs nothing. Tracing track 8, the numeric ids read
    // are 1, 1, 2 (from "+2") and 3, 3. Both 1s find the first id "1" and give 10. "2" finds no
    // checkpoint with exactly that text and gives 0. Both 3s find the first id "3", which has no
    // position, and give 0.
    const Case cases[] = {
        {4, true, "valley", -5, {20, 10}, false},  // positions in the order of the ids in the file
        {2, false, "open", 3, {}, true},
        {3, true, "empty", 0, {}, false},
        {5, false, "bad", 1, {10, 0, 30}, false},  // the bad position fails, the others are still read
        {6, false, "nostart", 99, {}, false},
        {7, false, "", 99, {}, false},
        // An id read as a number is looked up as its decimal text: the first checkpoint of
        // that exact id serves it ("+2" has none, so its position fails), and ids that are
        // no number are left out.
        {8, false, "odd", 0, {10, 10, 0, 0, 0}, false},
    };
    // One config serves all cases, because tracks are looked up by id, not by edition.
    auto config = Config(Tracks);
    for (const Case& c : cases) {
        // A fresh capture per case, so the log check sees only this lookup's messages.
        LogCapture log;
        String name;
        // The 99 preset shows which cases never write start: the track without startposition and
        // the absent track.
        int start = 99;
        TArray<int> checkpoints;
        EXPECT_EQ(config->GetTrack(c.id, name, start, checkpoints), c.result) << c.id;
        EXPECT_EQ(name, String(c.name)) << c.id;
        EXPECT_EQ(start, c.start) << c.id;
        // Asserting the count first keeps the indexing loop below within both arrays.
        ASSERT_EQ(checkpoints.GetQuantity(), static_cast<int>(c.checkpoints.size())) << c.id;
        for (int i = 0; i < checkpoints.GetQuantity(); ++i)
            EXPECT_EQ(checkpoints[i], c.checkpoints[static_cast<size_t>(i)]) << c.id;
        // The expected message is built from the name the lookup returned, widened character by
        // character; an absent track gives an empty name.
        EXPECT_EQ(log.Contains(L"missing checkpoints for track " + std::wstring(name.Std().begin(), name.Std().end())),
                  c.logsMissingCheckpoints)
            << c.id;
    }
}

// Edition 1 carries every per-edition section. Edition 2 has only an incomplete avatar element,
// and edition 3 does not exist. The adrects sit outside the editions.
const char* const Edition = R"(<c>
  <editions><edition id="1" name="E" onlinemodes="1" changeuserdata="1">
    <avatar dressCount="3" dressName="suit" skiCount="2"/>
    <music><track id="menu" file="m.ogg"/><track id="race" file="r.ogg"/><track id="bad"/></music>
    <ads><ad id="7" group="2"/><ad id="8" group="x"/></ads>
    <dialogreplacements>
      <dialog id="menu_main" to="menu_alt"/>
      <dialog id="menu_plain"/>
      <element id="plain"/>
      <element id="full" to="other" scale="0.5" valign="bottom" halign="left"/>
      <element id="badalign" valign="middle" scale="huge"/>
    </dialogreplacements>
  </edition>
  <edition id="2" name="F" onlinemodes="1" changeuserdata="1"><avatar dressName="x"/></edition></editions>
  <adrects><adrect id="7" texture="banner" u0="0" v0="0.25" u1="1" v1="0.5"/><adrect id="8" texture="t" u0="0"/></adrects>
</c>)";

// A music track without a file, or an unknown track, fails and leaves file at the last value
// written ("r.ogg").
TEST(GameConfigTest, MusicAdsAndAdRects)
{
    auto config = Config(Edition);
    String file;
    EXPECT_TRUE(config->GetTrackMusic("menu", file));
    EXPECT_EQ(file, String("m.ogg"));
    EXPECT_TRUE(config->GetTrackMusic("race", file));
    EXPECT_EQ(file, String("r.ogg"));
    EXPECT_FALSE(config->GetTrackMusic("bad", file));
    EXPECT_FALSE(config->GetTrackMusic("none", file));
    EXPECT_EQ(file, String("r.ogg"));

    // Listing ad ids does not validate them: ad 8 with its non-numeric group is still counted.
    TArray<int> ads = config->GetAdIds();
    ASSERT_EQ(ads.GetQuantity(), 2);
    int group = -1;
    EXPECT_TRUE(config->GetAd(7, group));
    EXPECT_EQ(group, 2);
    // The non-numeric group fails and group keeps 2 from the previous call.
    EXPECT_FALSE(config->GetAd(8, group));
    EXPECT_EQ(group, 2);
    EXPECT_FALSE(config->GetAd(9, group));

    String texture;
    // The -1 presets make any coordinate left unwritten visible.
    float u0 = -1, v0 = -1, u1 = -1, v1 = -1;
    EXPECT_TRUE(config->GetAdRect(7, texture, u0, v0, u1, v1));
    EXPECT_EQ(texture, String("banner"));
    EXPECT_EQ(v0, 0.25f);
    EXPECT_EQ(u1, 1.0f);
    // Ad rect 8 lacks v0, u1 and v1, so it fails.
    EXPECT_FALSE(config->GetAdRect(8, texture, u0, v0, u1, v1));
    EXPECT_FALSE(config->GetAdRect(9, texture, u0, v0, u1, v1));
}

TEST(GameConfigTest, AvatarSet)
{
    // shirtName is preset to "keep". Edition 1 has no shirt attribute, yet the read succeeds and
    // leaves the preset as is.
    int dressCount = 0, skiCount = 0;
    String dressName, skiName, shirtName("keep"), helmetName;
    EXPECT_TRUE(Config(Edition)->GetAvatarSet(dressCount, dressName, skiCount, skiName, shirtName, helmetName));
    EXPECT_EQ(dressCount, 3);
    EXPECT_EQ(dressName, String("suit"));
    EXPECT_EQ(skiCount, 2);
    EXPECT_EQ(shirtName, String("keep"));
    // Edition 2's avatar has only dressName and fails. Edition 3 has no record and fails too.
    EXPECT_FALSE(Config(Edition, 2)->GetAvatarSet(dressCount, dressName, skiCount, skiName, shirtName, helmetName));
    EXPECT_FALSE(Config(Edition, 3)->GetAvatarSet(dressCount, dressName, skiCount, skiName, shirtName, helmetName));
}

TEST(GameConfigTest, DialogAndElementReplacements)
{
    auto config = Config(Edition);
    // A replacement with "to" overwrites the name. One without "to" succeeds and leaves the
    // caller's name, which is why it is preset to "menu_plain" below.
    String dialog("unchanged");
    EXPECT_TRUE(config->GetDialogReplacement("menu_main", dialog));
    EXPECT_EQ(dialog, String("menu_alt"));
    dialog = "menu_plain";
    EXPECT_TRUE(config->GetDialogReplacement("menu_plain", dialog));
    EXPECT_EQ(dialog, String("menu_plain"));
    EXPECT_FALSE(config->GetDialogReplacement("none", dialog));
    // Edition 2 has no dialogreplacements section, so even a name edition 1 replaces is not found.
    EXPECT_FALSE(Config(Edition, 2)->GetDialogReplacement("menu_main", dialog));

    struct Case {
        const char* id;
        bool result;
        const char* replacement;
        float scale;
        int horizontal;
        int vertical;
    };
    // "plain" has no attributes and gets defaults written: scale 1 and alignment 1 on both axes.
    // "full" shows halign left as 0 and valign bottom as 2. "badalign" uses unrecognised values,
    // so it fails yet still has the defaults written. An unknown id writes nothing, leaving the 7
    // presets.
    const Case cases[] = {
        {"plain", true, "plain", 1.0f, 1, 1},
        {"full", true, "other", 0.5f, 0, 2},
        {"badalign", false, "badalign", 1.0f, 1, 1},
        {"none", false, "none", 7.0f, 7, 7},
    };
    for (const Case& c : cases) {
        // Preset to the id, so cases without a "to" attribute show the name is left unchanged.
        String replacement(c.id);
        float scale = 7.0f;
        int horizontal = 7, vertical = 7;
        EXPECT_EQ(config->GetElementReplacement(c.id, replacement, scale, horizontal, vertical), c.result) << c.id;
        EXPECT_EQ(replacement, String(c.replacement)) << c.id;
        EXPECT_EQ(scale, c.scale) << c.id;
        EXPECT_EQ(horizontal, c.horizontal) << c.id;
        EXPECT_EQ(vertical, c.vertical) << c.id;
    }
}

// Texture groups are keyed by any of edition, track and weather. The second group names only the
// edition. Texture "b" has no file, and "c" has an extra attribute.
const char* const Replacements = R"(<c>
  <texturereplacements>
    <replacementgroup edition="1" track="2" weather="3">
      <texture id="a" imagefilename="a.jpg" alphafilename="a_alpha.jpg"/><texture id="b"/>
    </replacementgroup>
    <replacementgroup edition="1"><texture id="c" imagefilename="c.jpg" extra="1"/></replacementgroup>
    <replacementgroup edition="2"><texture id="d" imagefilename="d.jpg"/></replacementgroup>
  </texturereplacements>
  <uvreplacements>
    <replacementgroup edition="1" track="2"><mesh id="m" from="uv1" to="uv0"/><mesh id="n"/></replacementgroup>
  </uvreplacements>
</c>)";

TEST(GameConfigTest, TextureReplacementsKeepRecordsWithProblems)
{
    auto config = Config(Replacements);
    // The three found records are "a" and "b" from the fully keyed group, then "c" from the
    // edition-only group. A group that does not name track or weather matches any value of them.
    // "b" is returned with an empty image file rather than dropped.
    TArray<TextureReplacement> found = config->GetTextureReplacements("1", "2", "3");
    ASSERT_EQ(found.GetQuantity(), 3);
    EXPECT_EQ(found[0].textureName, String("a"));
    EXPECT_EQ(found[0].alphaFileName, String("a_alpha.jpg"));
    EXPECT_EQ(found[1].textureName, String("b"));
    EXPECT_EQ(found[1].imageFileName, String());
    EXPECT_EQ(found[2].imageFileName, String("c.jpg"));
    // A menu reads the edition's replacements with empty track and weather.
    EXPECT_EQ(config->GetTextureReplacements("1", "", "").GetQuantity(), 1);
    // An unknown edition, or a document without the section, yields an empty array rather than a
    // failure.
    EXPECT_EQ(config->GetTextureReplacements("3", "2", "3").GetQuantity(), 0);
    EXPECT_EQ(Config("<c/>")->GetTextureReplacements("1", "2", "3").GetQuantity(), 0);
}

TEST(GameConfigTest, UvReplacements)
{
    auto config = Config(Replacements);
    // The group names no weather, so weather "4" still matches. Mesh "n" lacks from and to but is
    // returned.
    TArray<UvReplacement> found = config->GetUvReplacements("1", "2", "4");
    ASSERT_EQ(found.GetQuantity(), 2);
    EXPECT_EQ(found[0].meshName, String("m"));
    EXPECT_EQ(found[0].fromUvSet, String("uv1"));
    EXPECT_EQ(found[0].toUvSet, String("uv0"));
    EXPECT_EQ(found[1].meshName, String("n"));
    EXPECT_EQ(config->GetUvReplacements("1", "3", "4").GetQuantity(), 0);
}

// The first eco holds a valid system with two group children around a note element. Its second
// system has mincount -1 and an unknown "wind" attribute.
const char* const Ecosystems = R"(<c><ecosystems>
  <eco edition="1" track="2">
    <system id="trees" type="billboards" mincount="1" maxcount="5" tmpinstancearea="2.5" modelfile="m" map="p" mapmesh="t">
      <group a="1"/><note/><group a="2"/>
    </system>
    <system id="bad" type="fanflags" mincount="-1" maxcount="5" tmpinstancearea="2" modelfile="m" map="p" mapmesh="t" insert_position="3" wind="1"/>
  </eco>
  <eco edition="1" track="3"><system id="other"/></eco>
</ecosystems></c>)";

TEST(GameConfigTest, Ecosystems)
{
    auto config = Config(Ecosystems);
    // The elements of every system in the matching eco, in document order; systems[0] is "trees".
    TArray<TiXmlElement*> systems = config->GetEcosystems("1", "2");
    ASSERT_EQ(systems.GetQuantity(), 2);
    EXPECT_EQ(Config("<c/>")->GetEcosystems("1", "2").GetQuantity(), 0);

    // Only the model file is asked for: the other known attributes are no report.
    String modelFile;
    // Null outputs are skipped, so only the model file is read and the other present attributes
    // raise no failure.
    EXPECT_TRUE(GameConfig::ReadEcosystem(systems[0], nullptr, nullptr, nullptr, nullptr, nullptr, &modelFile, nullptr,
                                          nullptr, nullptr));
    EXPECT_EQ(modelFile, String("m"));

    String id, type, map, mapMesh;
    int minCount = 0, maxCount = 0, insert = -1;
    float area = 0;
    EXPECT_TRUE(GameConfig::ReadEcosystem(systems[0], &id, &type, &minCount, &maxCount, &area, &modelFile, &map, &mapMesh,
                                          &insert));
    EXPECT_EQ(type, String("billboards"));
    EXPECT_EQ(maxCount, 5);
    EXPECT_EQ(area, 2.5f);
    EXPECT_EQ(insert, -1);  // optional and absent: unchanged
    // Out of range, and an attribute nobody knows.
    EXPECT_FALSE(GameConfig::ReadEcosystem(systems[1], &id, &type, &minCount, &maxCount, &area, &modelFile, &map,
                                           &mapMesh, &insert));
    EXPECT_EQ(minCount, 1);
    EXPECT_EQ(insert, 3);

    TArray<TiXmlElement*> groups;
    // The group children are collected in order, skipping the note. The result is false here,
    // where a note sits among the groups, and true below for a system without children.
    EXPECT_FALSE(GameConfig::FindGroup(systems[0], groups));
    ASSERT_EQ(groups.GetQuantity(), 2);
    EXPECT_STREQ(groups[0]->Attribute("a"), "1");
    EXPECT_STREQ(groups[1]->Attribute("a"), "2");
    TArray<TiXmlElement*> none;
    EXPECT_TRUE(GameConfig::FindGroup(systems[1], none));
    EXPECT_EQ(none.GetQuantity(), 0);
}

// The shipped demo configuration passes every check of every reader, with nothing logged.
TEST(GameConfigTest, TheDemoConfigurationIsClean)
{
    // Reads the shipped data directory as plain files.
    FileIO access(SKIRACE_DATA_DIR, FileIO::DataFiles::Plain);
    LogCapture log;
    TiXmlDocument* document = KroSystem::LoadXmlDocument("AppConfig.xml", &access);
    ASSERT_NE(document, nullptr);
    // Edition 1 in English. Every reader below is checked against this one document.
    GameConfig config(document, 1, "en");

    String name;
    bool online = false;
    EXPECT_TRUE(config.GetEdition(name, online));
    EXPECT_TRUE(config.CanChangeUserData());
    TArray<int> tracks = config.GetTrackIds();
    ASSERT_GE(tracks.GetQuantity(), 1);
    // Each listed track must read completely with at least one checkpoint. Its ecosystems are
    // keyed by the edition's and the track's names, not their ids.
    for (int id : tracks) {
        String trackName;
        int start = 0;
        TArray<int> checkpoints;
        EXPECT_TRUE(config.GetTrack(id, trackName, start, checkpoints)) << id;
        EXPECT_GE(checkpoints.GetQuantity(), 1) << id;
        for (TiXmlElement* system : config.GetEcosystems(name, trackName)) {
            String sid, type, model, map, mesh;
            int minCount = 0, maxCount = 0, insert = 0;
            float area = 0;
            EXPECT_TRUE(GameConfig::ReadEcosystem(system, &sid, &type, &minCount, &maxCount, &area, &model, &map, &mesh,
                                                  &insert));
        }
    }
    ASSERT_GE(config.GetAdIds().GetQuantity(), 1);
    // Every listed ad must have both a valid group and a valid rectangle.
    for (int id : config.GetAdIds()) {
        int group = 0;
        String texture;
        float u0, v0, u1, v1;
        EXPECT_TRUE(config.GetAd(id, group)) << id;
        EXPECT_TRUE(config.GetAdRect(id, texture, u0, v0, u1, v1)) << id;
    }
    String file;
    EXPECT_TRUE(config.GetTrackMusic("menu", file));
    EXPECT_TRUE(config.GetTrackMusic("race", file));
    int dressCount, skiCount;
    String dressName, skiName, shirtName, helmetName;
    EXPECT_TRUE(config.GetAvatarSet(dressCount, dressName, skiCount, skiName, shirtName, helmetName));
    // Groups are keyed by the names the game passes: the edition's name, the track's, the weather.
    EXPECT_GE(config.GetEcosystems(name, "demo").GetQuantity(), 1);
    EXPECT_GE(config.GetTextureReplacements(name, "demo", "2").GetQuantity(), 1);
    EXPECT_GE(config.GetUvReplacements(name, "demo", "2").GetQuantity(), 1);
    String dialog;
    EXPECT_TRUE(config.GetDialogReplacement("menu_main", dialog));
    float scale;
    int horizontal, vertical;
    EXPECT_TRUE(config.GetElementReplacement("logo", dialog, scale, horizontal, vertical));
    // On failure, the first logged line is narrowed to print beside the assertion.
    EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? "" : std::string(log.Lines()[0].begin(), log.Lines()[0].end()));
}

}
