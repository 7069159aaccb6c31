// The live race's start menu without a game server: its pages, the ski budget, the ghost choice
// in training and online, the music, and the skier model drawn on the ski page.
#include "game/app/ClassRegistration.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/race/RaceDataText.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/WideText.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiInput.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "platform/engine/KroSystem.h"
#include "platform/sound/SoundNode.h"
#include "tests/game/race/LiveRaceFixture.h"

#include <cmath>

using namespace LiveRace;

namespace {

using Menu = StateRaceLiveStartMenu;

// A stored training run of the demo track with these checkpoint times.
RaceDataText StoredRun(const std::vector<int>& checkpoints)
{
    Du3::Pointer<PlayerData> player = new PlayerData(1);
    player->SetPlayerName(L"Stored");
    Du3::Pointer<RaceData> run = new RaceData(player, 3, 2, 0, 0);
    for (int time : checkpoints)
        run->AddCheckpointTimeMs(time);
    RaceDataText text;
    EXPECT_TRUE(EncodeRaceData(text, run));
    return text;
}

class StartMenuTest : public LiveRaceTest {
protected:
    Menu* StartMenu(RaceLiveMode* race) { return race->GetStartMenuState(); }
    GuiDialog* Page(RaceLiveMode* race) { return StartMenu(race)->GetPageDialog(); }
    std::string PageName(RaceLiveMode* race) { return Page(race) ? Page(race)->GetName().Std() : std::string(); }
    void ActOn(RaceLiveMode* race, const char* id)
    {
        GuiElement* element = Page(race) ? Page(race)->GetElementByID(id) : nullptr;
        ASSERT_NE(element, nullptr) << id << " in " << PageName(race);
        race->NotifyElementAction(element);
    }
    std::wstring Text(RaceLiveMode* race, const char* id) { return Page(race)->GetElementText(id); }
    // Leaves the start menu and comes back (a run started and given up).
    void Reenter(RaceLiveMode* race)
    {
        race->SetState(race->GetReplayState());
        race->SetState(race->GetStartMenuState());
    }
    std::vector<int> Ski() { return {Profile().GetSkiCarve(), Profile().GetSkiGrip(), Profile().GetSkiSpeed()}; }
};

TEST_F(StartMenuTest, TheFirstPageIsTheSkiPageAndTrainingHasNoFriendsPage)
{
    Start();
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(StartMenu(race)->GetPage(), Menu::PAGE_SKI);
    EXPECT_EQ(PageName(race), "startmenu_ski");
    EXPECT_TRUE(Page(race)->GetElementByID("ski")->IsSelected());
    EXPECT_TRUE(Page(race)->GetElementByID("friends")->IsGhosted());
    EXPECT_NE(StartMenu(race)->GetAdHud(), nullptr);
    Act(race, "friends");
    EXPECT_EQ(StartMenu(race)->GetPage(), Menu::PAGE_SKI);
    Act(race, "ghost");
    EXPECT_EQ(PageName(race), "startmenu_ghost_train");
    std::wstring show;
    GetGame().GetGui()->GetText(show, "startmenu_ghost_show");
    EXPECT_EQ(Page(race)->GetElementText("startmenu_ghost_train_show"), show);
    Act(race, "track");
    EXPECT_EQ(Text(race, "title"), GetGame().GetGui()->GetText("track0", "trackselection"));
    EXPECT_EQ(Text(race, "info"), GetGame().GetGui()->GetText(ShortDemoTrack::kName, "track_info"));
    auto* weather = static_cast<GuiImage*>(Page(race)->GetElementByID("weather", GuiImage::TYPE));
    auto* map = static_cast<GuiImage*>(Page(race)->GetElementByID("picture", GuiImage::TYPE));
    ASSERT_NE(weather, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(weather->GetImage(), Profile().GetSelectedWeather() == 4 ? "weather_snowy_dwn" : "weather_sunny_dwn");
    EXPECT_EQ(map->GetImage(), std::string("map_") + ShortDemoTrack::kName);
    EXPECT_FALSE(GetGame().GetGui()->GetGraphicFile(map->GetImage()).IsEmpty());
    EXPECT_FALSE(GetGame().GetGui()->GetGraphicFile(weather->GetImage()).IsEmpty());
    GuiDialog* shown = Page(race);
    run->FramesUntil([&] { return GetGame().GetGui()->GetOpacity(shown) >= 1.0f; }, 60);
    Keep("startmenu_track.png");
    // A friends page remembered into training becomes the track page.
    StartMenu(race)->OpenPage(Menu::PAGE_FRIENDS);
    Reenter(race);
    EXPECT_EQ(StartMenu(race)->GetPage(), Menu::PAGE_TRACK);
    EXPECT_EQ(PageName(race), "startmenu_track");
    // Leaving the start menu closes its page and its advert.
    race->SetState(race->GetReplayState());
    EXPECT_EQ(StartMenu(race)->GetPageDialog(), nullptr);
    EXPECT_EQ(StartMenu(race)->GetAdHud(), nullptr);
}

// The three values stay whole numbers 0 to 100 that sum to at most 100, whatever is typed or
// slid.
TEST_F(StartMenuTest, TheSkiValuesKeepToTheirBudget)
{
    Start();
    Profile().SetSkiCarve(40);
    Profile().SetSkiGrip(40);
    Profile().SetSkiSpeed(0);
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    GuiDialog* page = Page(race);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(race, "carve"), L"40");
    EXPECT_EQ(Text(race, "max"), L"100");
    EXPECT_EQ(Text(race, "sum"), L"80%");
    struct Typed {
        std::wstring text;
        std::vector<int> values;
    };
    const Typed typed[] = {
        {L"50", {40, 40, 20}}, {L"-50", {40, 40, 0}}, {L"abc", {40, 40, 0}}, {L"7", {40, 40, 7}}, {L"", {40, 40, 0}},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(EngineText::WideToUtf8(t.text).Std());
        page->SetText("speed", t.text);
        ActOn(race, "speed");
        EXPECT_EQ(Ski(), t.values);
        EXPECT_EQ(Text(race, "speed"), std::to_wstring(t.values[2]));
        EXPECT_EQ(page->GetValue("speed_slide"), float(t.values[2]));
    }
    // Typed through the GUI.
    ASSERT_TRUE(Click(page, "speed"));
    driver->Press(Key::Backspace);
    ASSERT_TRUE(driver->Type(L"30"));
    EXPECT_EQ(Ski(), (std::vector<int>{40, 40, 20}));
    // At the budget "plus" does nothing; "minus" takes one off, not below 0.
    ActOn(race, "speed_plus");
    EXPECT_EQ(Ski(), (std::vector<int>{40, 40, 20}));
    ActOn(race, "grip_minus");
    EXPECT_EQ(Ski(), (std::vector<int>{40, 39, 20}));
    ActOn(race, "speed_plus");
    EXPECT_EQ(Ski(), (std::vector<int>{40, 39, 21}));
    // A slider over the budget is set back.
    ASSERT_TRUE(driver->MoveSlider(page, "carve_slide", 0.9f));
    EXPECT_EQ(Ski(), (std::vector<int>{40, 39, 21}));
    EXPECT_EQ(page->GetValue("carve_slide"), 40.0f);
    ASSERT_TRUE(driver->MoveSlider(page, "carve_slide", 0.105f));
    EXPECT_EQ(Profile().GetSkiCarve(), 10);
    EXPECT_EQ(Text(race, "carve"), L"10");
    // The 0 to 100 slider keeps a whole value and clamps what lies past its range.
    page->SetValue("grip_slide", 37.0f);
    EXPECT_EQ(page->GetValue("grip_slide"), 37.0f);
    page->SetValue("grip_slide", 140.0f);
    EXPECT_EQ(page->GetValue("grip_slide"), 100.0f);
    page->SetValue("grip_slide", 37.0f);
    ActOn(race, "grip_slide");
    EXPECT_EQ(Profile().GetSkiGrip(), 37);

    // The presets, and which one the page selects.
    ASSERT_TRUE(Click(page, "preset3"));
    EXPECT_EQ(Ski(), (std::vector<int>{33, 33, 34}));
    EXPECT_TRUE(page->IsSelected("preset3"));
    EXPECT_EQ(Text(race, "sum"), L"100%");
    ASSERT_TRUE(Click(page, "preset1"));
    EXPECT_EQ(Ski(), (std::vector<int>{9, 68, 23}));
    EXPECT_TRUE(page->IsSelected("preset1"));
    ActOn(race, "carve_minus");
    EXPECT_TRUE(page->IsSelected("preset3"));
    EXPECT_FALSE(page->IsSelected("preset1"));
    page->SetText("carve", L"0");
    page->SetText("grip", L"0");
    page->SetText("speed", L"0");
    ActOn(race, "speed");
    EXPECT_TRUE(page->IsSelected("preset0"));
}

TEST_F(StartMenuTest, OnlineGhostModesWrapAndSetTheirParameter)
{
    Start();
    Profile().SetGhostMode(1);
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    Act(race, "ghost");
    ASSERT_EQ(PageName(race), "startmenu_ghost");
    EXPECT_FALSE(StartMenu(race)->IsGhostChanged());
    struct Step {
        const char* button;
        int mode;
        bool parameterShown;
        int filter;
    };
    const Step steps[] = {{"less", 5, true, 8}, {"more", 1, false, 0}, {"more", 2, false, 0},
                          {"more", 3, true, 1}, {"more", 4, true, 7}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        ActOn(race, step.button);
        EXPECT_EQ(Profile().GetGhostMode(), step.mode);
        const String key("mode" + std::to_string(step.mode));
        EXPECT_EQ(Text(race, "mode"), GetGame().GetGui()->GetText(key, "getghost"));
        EXPECT_EQ(Text(race, "parameter_help"), GetGame().GetGui()->GetText(key, "getghost_help"));
        auto* input = static_cast<GuiInput*>(Page(race)->GetElementByID("parameter", GuiInput::TYPE));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(!input->IsInvisible(), step.parameterShown);
        if (step.parameterShown) {
            EXPECT_EQ(input->GetFilter(), step.filter);
        }
    }
    EXPECT_TRUE(StartMenu(race)->IsGhostChanged());
    Page(race)->SetText("parameter", L"Zora");
    ActOn(race, "parameter");
    EXPECT_EQ(Profile().GetGhostParameter(), L"Zora");
}

TEST_F(StartMenuTest, TrainingGhostSourceSkipsTheOwnProfileWatchesAndDeletes)
{
    Start();
    const String own = Profile().GetId();
    GameProfileConfig* profiles = GetGame().GetProfileConfig();
    // With one profile "mine" is forced on.
    {
        RaceLiveMode* race = Race(0);
        ASSERT_NE(race, nullptr);
        Profile().SetMineGhost(false);
        Act(race, "ghost");
        EXPECT_TRUE(Page(race)->IsChecked("mine"));
        EXPECT_TRUE(Page(race)->GetElementByID("mine")->IsGhosted());
        EXPECT_TRUE(Profile().GetMineGhost());
        // Between the resting arrows the player's own profile, whose run is the ghost; "show"
        // as the profile has it.
        EXPECT_TRUE(Page(race)->GetElementByID("less")->IsGhosted());
        EXPECT_FALSE(Page(race)->GetElementByID("mode")->IsInvisible());
        EXPECT_EQ(Text(race, "mode"), EngineText::Utf8ToWide(own));
        EXPECT_TRUE(Page(race)->IsChecked("show"));
        EXPECT_TRUE(Page(race)->GetElementByID("watch")->IsGhosted());
        EXPECT_TRUE(Page(race)->GetElementByID("delete")->IsGhosted());
        // "watch" without a stored run stays in the start menu.
        ActOn(race, "watch");
        EXPECT_EQ(race->GetState(), race->GetStartMenuState());
        EXPECT_EQ(ReplayRaceData, nullptr);
    }
    ASSERT_NE(profiles->AddProfile("B"), nullptr);
    ASSERT_NE(profiles->AddProfile("C"), nullptr);
    Profile().SetMineGhost(false);
    Profile().SetGhostProfile(own);
    profiles->GetGameProfile("B")->SetTrainingRaceData(3, 2, StoredRun({1000, 2000, 3000}));
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    Act(race, "ghost");
    // The stored id names no other profile: the last other one is taken.
    EXPECT_EQ(Profile().GetGhostProfile(), "C");
    EXPECT_EQ(Text(race, "mode"), L"C");
    EXPECT_TRUE(Page(race)->GetElementByID("watch")->IsGhosted());
    const char* const steps[][2] = {{"more", "B"}, {"more", "C"}, {"less", "B"}, {"less", "C"}, {"more", "B"}};
    for (const auto& step : steps) {
        ActOn(race, step[0]);
        EXPECT_EQ(Profile().GetGhostProfile(), step[1]) << step[0];
        EXPECT_EQ(Text(race, "mode"), EngineText::Utf8ToWide(step[1]));
    }
    EXPECT_FALSE(Page(race)->GetElementByID("watch")->IsGhosted());

    // "watch" replays B's stored run, listed under B's id.
    ActOn(race, "watch");
    ASSERT_EQ(race->GetState(), race->GetReplayState());
    ASSERT_NE(ReplayRaceData, nullptr);
    EXPECT_EQ(CheckpointTimes(ReplayRaceData), (std::vector<int>{1000, 2000, 3000}));
    ASSERT_EQ(race->GetRankingList().GetQuantity(), 2);
    EXPECT_EQ(race->GetRankingList()[1].name, L"B");
    race->SetState(race->GetStartMenuState());

    // "race" lists the ghost source first, then the player.
    Profile().SetTrainingRaceData(3, 2, StoredRun({1500, 2500}));
    Act(race, "race");
    ASSERT_EQ(race->GetRankingList().GetQuantity(), 2);
    EXPECT_EQ(race->GetRankingList()[0].name, L"B");
    EXPECT_EQ(race->GetRankingList()[1].name, EngineText::Utf8ToWide(own));
    race->SetState(race->GetStartMenuState());

    // Deleting the own run asks first; "delete" elsewhere while asking does nothing.
    Act(race, "ghost");
    EXPECT_FALSE(Page(race)->GetElementByID("delete")->IsGhosted());
    ActOn(race, "delete");
    GuiDialog* confirm = StartMenu(race)->GetDeleteDialog();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->GetName(), "race_ghost_delete");
    ActOn(race, "delete");
    String text;
    EXPECT_TRUE(Profile().GetTrainingRaceData(3, 2, text));
    race->NotifyElementAction(confirm->GetElementByID("cancel"));
    EXPECT_EQ(StartMenu(race)->GetDeleteDialog(), nullptr);
    EXPECT_FALSE(GetGame().GetGui()->IsOpen(confirm));
    ActOn(race, "delete");
    confirm = StartMenu(race)->GetDeleteDialog();
    ASSERT_TRUE(Click(confirm, "delete"));
    EXPECT_FALSE(Profile().GetTrainingRaceData(3, 2, text) && !text.IsEmpty());
    EXPECT_TRUE(Page(race)->GetElementByID("delete")->IsGhosted());
    EXPECT_EQ(StartMenu(race)->GetDeleteDialog(), nullptr);
    // With "mine" off it stays free to choose.
    EXPECT_FALSE(Page(race)->GetElementByID("mine")->IsGhosted());

    // Deleting the own run that is the ghost ("mine" on): "mine" can no longer be chosen, and
    // there is nothing to watch.
    Profile().SetTrainingRaceData(3, 2, StoredRun({1500, 2500}));
    Act(race, "track");
    Act(race, "ghost");
    ASSERT_TRUE(Click(Page(race), "mine"));
    ASSERT_TRUE(Profile().GetMineGhost());
    EXPECT_FALSE(Page(race)->GetElementByID("mine")->IsGhosted());
    EXPECT_FALSE(Page(race)->GetElementByID("watch")->IsGhosted());
    ActOn(race, "delete");
    ASSERT_TRUE(Click(StartMenu(race)->GetDeleteDialog(), "delete"));
    EXPECT_TRUE(Page(race)->GetElementByID("mine")->IsGhosted());
    EXPECT_TRUE(Page(race)->IsChecked("mine"));
    EXPECT_TRUE(Page(race)->GetElementByID("watch")->IsGhosted());
    EXPECT_TRUE(Page(race)->GetElementByID("delete")->IsGhosted());
}

TEST_F(StartMenuTest, OwnMusicWithoutFilesShowsTheMessageAndStaysOff)
{
    Start();
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->GetOwnMusic().GetQuantity(), 0);
    Act(race, "sound");
    ASSERT_EQ(PageName(race), "startmenu_sound");
    EXPECT_FALSE(Page(race)->IsChecked("mine"));
    EXPECT_TRUE(Page(race)->GetElementByID("song_next")->IsGhosted());
    // The edition's song playing shows by its name all the same.
    EXPECT_FALSE(Page(race)->GetElementByID("song_name")->IsInvisible());
    EXPECT_EQ(Text(race, "song_name"), SongFileName(GetCurrentSongName(race)));
    EXPECT_EQ(SongFileName("sounds/music/race.ogg"), L"race");
    EXPECT_EQ(SongFileName("C:\\music\\.hidden"), L".hidden");
    ASSERT_TRUE(Click(Page(race), "mine"));
    GuiDialog* box = GetGame().GetGui()->GetTopDialog();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetName(), "messagebox");
    std::wstring expected;
    GetGame().GetGui()->GetText(expected, "message_nomusikfiles");
    EXPECT_EQ(box->GetElementText("messagebox_message"), expected);
    ASSERT_TRUE(Click(box, "okay"));
    EXPECT_FALSE(Page(race)->IsChecked("mine"));
    EXPECT_FALSE(Profile().GetSoundMine());
    // The volume slider is the music's volume.
    ASSERT_TRUE(driver->MoveSlider(Page(race), "volume", 0.25f));
    EXPECT_NEAR(Profile().GetMusicVolume(), 0.25, 0.02);
}

// The sound page's slider is the profile's music volume, which the race plays at half; turning
// the own music on or off plays the new list on at once.
TEST_F(StartMenuTest, TheSoundPageKeepsTheMusicPlayingAtHalfTheProfilesVolume)
{
    installation.WriteTone("music/a.ogg", 400, 0.5);
    Start();
    KroSystem::GetSystemConfig().SetSelectedOption("musicpath", (installation.Folder() / "music").string());
    Profile().SetMusicVolume(0.8);
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    MusicPlayer* music = race->GetMusicPlayer();
    ASSERT_EQ(race->GetOwnMusic().GetQuantity(), 1);
    ASSERT_TRUE(music->IsPlaying());
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.4f);
    Act(race, "sound");
    EXPECT_FLOAT_EQ(Page(race)->GetValue("volume"), 0.8f);
    ASSERT_TRUE(driver->MoveSlider(Page(race), "volume", 0.5f));
    const double stored = Profile().GetMusicVolume();
    EXPECT_NEAR(stored, 0.5, 0.02);
    EXPECT_FLOAT_EQ(music->GetVolume(), float(0.5 * stored));
    // Shown again, the slider keeps the profile's value, and so does the next race.
    Act(race, "track");
    Act(race, "sound");
    EXPECT_FLOAT_EQ(Page(race)->GetValue("volume"), float(stored));
    EXPECT_EQ(Profile().GetMusicVolume(), stored);

    for (bool own : {true, false, true}) {
        SCOPED_TRACE(own);
        ASSERT_TRUE(Click(Page(race), "mine"));
        EXPECT_EQ(Page(race)->IsChecked("mine"), own);
        EXPECT_EQ(Profile().GetSoundMine(), own);
        EXPECT_TRUE(music->IsPlaying());
        EXPECT_EQ(music->GetCurrentName(), own ? race->GetOwnMusic()[0] : String("sounds/music/race.ogg"));
        EXPECT_FLOAT_EQ(music->GetVolume(), float(0.5 * stored));
    }
    // Across a run and back to the start menu the music plays on.
    race->SetState(race->GetReplayState());
    race->SetState(race->GetStartMenuState());
    EXPECT_TRUE(music->IsPlaying());
}

// The effects volume is the loudness of the race's sound effects: the skiers' (times the avatar
// volume) and the track scene's, as the race plays them.
TEST_F(StartMenuTest, TheEffectsVolumeSetsTheSkiersAndTheTracksSounds)
{
    Start();
    Profile().SetAvatarVolume(0.8);
    struct Heard {
        float wind = 0.0f;
        float beep = 0.0f;
    };
    auto hear = [&](double effects) {
        Heard heard;
        Profile().SetEffectsVolume(effects);
        RaceLiveMode* race = Race(0);
        if (!race) {
            ADD_FAILURE() << "no race";
            return heard;
        }
        if (auto* beep = Du3::DynamicCast<Du3::SoundNode>(race->GetSoundsNode()->GetObjectByName("startbeep_SNode")))
            heard.beep = beep->GetTargetVolume();
        Act(race, "race");
        // The same start of the same run: the wind of the same speed, at the same step.
        RunScript(race, {}, 6000, [&](unsigned step) {
            if (step < 200 || heard.wind > 0.0f)
                return;
            Du3::Node* skier = race->GetPlayerSkier()->GetNode();
            if (auto* wind = Du3::DynamicCast<Du3::SoundNode>(skier ? skier->GetObjectByName("windNode") : nullptr))
                heard.wind = wind->GetTargetVolume();
            race->SetState(race->GetStartMenuState());
        });
        return heard;
    };
    const Heard loud = hear(1.0);
    const Heard soft = hear(0.25);
    EXPECT_GT(loud.beep, 0.0f);
    EXPECT_FLOAT_EQ(soft.beep, loud.beep * 0.25f);
    EXPECT_GT(loud.wind, 0.0f);
    EXPECT_FLOAT_EQ(soft.wind, loud.wind * 0.25f);
}

// The ski page's skis are drawn through their camera inside the model's rectangle, and nowhere
// else.
TEST_F(StartMenuTest, TheSkiPageShowsTheSkisInsideItsModelOnly)
{
    Start();
    // As a player gets there: through the menu, whose loading binds the GUI to the scene renderer.
    MenuMode* menu = GetGame().GetMenuMode();
    ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
    RaceLiveMode* race = Race(0);
    ASSERT_NE(race, nullptr);
    GuiDialog* page = Page(race);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(run->FramesUntil([&] { return StartMenu(race)->GetShownAvatar() != nullptr; }, 300));
    auto* model = static_cast<GuiModel*>(page->GetElementByID("ski", GuiModel::TYPE));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetScene(), StartMenu(race)->GetModelHolder());
    run->FramesUntil([&] { return GetGame().GetGui()->GetOpacity(page) >= 1.0f; }, 60);
    run->Frame(0.0);
    const std::vector<unsigned char> with = run->ReadFrame();
    Keep("startmenu_ski.png");
    // The same frame without the skier: what differs is the skier.
    StartMenu(race)->GetModelHolder()->SetCulled(true);
    run->Frame(0.0);
    const std::vector<unsigned char> without = run->ReadFrame();
    const int width = GetGame().GetGui()->GetScreenWidth(), height = GetGame().GetGui()->GetScreenHeight();
    ASSERT_EQ(with.size(), size_t(width) * height * 4);
    const GuiRect rect = model->GetScreenRect();
    const float scale = float(width);
    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(int(with[at + c]) - int(without[at + c])) > 8;
            if (!differs)
                continue;
            const float sx = float(x) / scale, sy = float(y) / scale;
            const bool in = sx >= rect.x - 1.5f / scale && sx <= rect.x + rect.width + 1.5f / scale &&
                            sy >= rect.y - 1.5f / scale && sy <= rect.y + rect.height + 1.5f / scale;
            (in ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

} // namespace
