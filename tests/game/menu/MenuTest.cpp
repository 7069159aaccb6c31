/*
 * Tests the menu mode through MenuFixture: each test starts the game in a temporary installation,
 * clicks elements of the shown state's dialog and compares the state's type name after each step.
 * The tests cover the states' type records, how the play buttons route by online setting,
 * developer switch, registration and update check, a walk over every screen, saving the profile
 * file, the help pages and their focus, how the credits end, returning from a race, missing menu
 * music, exit, and a website link that cannot be opened. Tests that vary the installation change
 * it before Start and reset the run between cases.
 */
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuCredits.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuHelp.h"
#include "game/menu/StateMenuLoading.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuMain.h"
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
#include "game/race/RaceMode.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiText.h"
#include "platform/sound/SoundPlayer.h"
#include "tests/game/menu/MenuFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NarrowText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using MenuTest = MenuFixture;

// Each menu state must report its own type name, derive from StateMenuMode and belong to this
// menu.
TEST_F(MenuTest, StatesCarryTheirTypeRecords)
{
    Start();
    const Du3::Rtti& base = StateMenuMode::TYPE;
    EXPECT_STREQ(base.GetName(), "Du3.StateMenuMode");
    // The menu states' shared record must itself derive from the engine's ModeState record.
    EXPECT_TRUE(base.IsDerived(ModeState::TYPE));
    const std::pair<ModeState*, const char*> states[] = {
        {menu->GetMainState(), "Du3.StateMenuMain"},
        {menu->GetCreditsState(), "Du3.StateMenuCredits"},
        {menu->GetHelpState(), "Du3.StateMenuHelp"},
        {menu->GetOptionsState(), "Du3.StateMenuOptions"},
        {menu->GetOptionsSoundState(), "Du3.StateMenuOptionsSound"},
        {menu->GetOptionsControlState(), "Du3.StateMenuOptionsControl"},
        {menu->GetOptionsProfilesState(), "Du3.StateMenuOptionsProfiles"},
        {menu->GetOptionsPlayerState(), "Du3.StateMenuOptionsPlayer"},
        {menu->GetPlayState(), "Du3.StateMenuPlay"},
        {menu->GetTrackSelectionState(), "Du3.StateMenuTrackSelection"},
        {menu->GetStartQualifyingState(), "Du3.StateMenuStartQualifying"},
        {menu->GetStartTournamentState(), "Du3.StateMenuStartTournament"},
        {menu->GetRegistrationState(), "Du3.StateMenuRegistration"},
        {menu->GetEditDataState(), "Du3.StateMenuEditData"},
        {menu->GetUpdaterState(), "Du3.StateMenuUpdater"},
        {menu->GetLoginState(), "Du3.StateMenuLogin"},
        {menu->GetLoadingState(), "Du3.StateMenuLoading"},
    };
    for (const auto& [state, name] : states) {
        EXPECT_STREQ(state->GetType().GetName(), name);
        EXPECT_TRUE(state->IsDerived(base)) << name;
        EXPECT_EQ(state->GetMode(), menu) << name;
    }
    // The loading state names the menu states' record as its base, not the engine's loading.
    EXPECT_FALSE(menu->GetLoadingState()->IsDerived(StateLoading::TYPE));
}

TEST_F(MenuTest, OnlineRacesGoThroughTheUpdateCheckAndTheLogin)
{
    // online keeps or turns off onlinemodes in the app config, developer adds the -developer
    // switch, registered and upToDate are set on the profile and the updater, and raceKind is the
    // race kind the menu must hold after the click.
    struct Case {
        bool online, developer, registered, upToDate;
        const char* button; // in the play menu ("main play": the main menu's "play")
        const char* next;
        int raceKind;
    };
    // Offline, the main menu's play leads straight to training. Online, a registered player who is
    // not up to date meets the updater first. The developer switch skips the updater and goes to
    // the login when unregistered, or to the start screen when registered. Being up to date does
    // the same without the switch.
    const Case cases[] = {
        {false, false, false, false, "main play", "Du3.StateMenuTrackSelection", 0},
        {true, false, false, false, "main play", "Du3.StateMenuPlay", 0},
        {true, false, false, false, "training", "Du3.StateMenuTrackSelection", 0},
        {true, false, true, false, "qualify", "Du3.StateMenuUpdater", 1},
        {true, false, true, false, "challenge", "Du3.StateMenuUpdater", 2},
        {true, true, false, false, "qualify", "Du3.StateMenuLogin", 1},
        {true, true, true, false, "qualify", "Du3.StateMenuStartQualifying", 1},
        {true, true, true, false, "challenge", "Du3.StateMenuStartTournament", 2},
        {true, false, true, true, "challenge", "Du3.StateMenuStartTournament", 2},
        {true, false, false, true, "qualify", "Du3.StateMenuLogin", 1},
        {true, false, true, true, "qualify", "Du3.StateMenuStartQualifying", 1},
    };
    for (const Case& c : cases) {
        std::string config = GameInstallation::DefaultAppConfig();
        if (!c.online)
            config = std::regex_replace(config, std::regex("onlinemodes=\"1\""), "onlinemodes=\"0\"");
        installation.SetAppConfig(config);
        // The previous game is destroyed before the new GameRun is made, so the changed config is
        // read by a fresh start.
        run.reset();
        Start(c.developer ? "-developer" : "");
        // Registration and the last update check are set after Start, because both live on objects
        // that only exist once the game runs.
        run->GetGame().GetActiveProfile()->SetRegistered(c.registered);
        menu->GetUpdaterState()->SetLastCheck(c.upToDate ? 1 : 0);
        const std::string button = c.button;
        Click("play");
        // For "main play", clicking the main menu's play is the whole step; otherwise the play
        // menu must be showing before its button is clicked.
        if (button != "main play") {
            ASSERT_STREQ(StateName(), "Du3.StateMenuPlay");
            Click(c.button);
        }
        EXPECT_STREQ(StateName(), c.next) << c.button << " online " << c.online << " developer " << c.developer
                                          << " registered " << c.registered << " up to date " << c.upToDate;
        // In these cases, training and the main menu's play give kind 0, qualify gives 1 and
        // challenge gives 2.
        EXPECT_EQ(menu->GetRaceKind(), c.raceKind) << c.button;
    }
}

TEST_F(MenuTest, EveryScreenIsReachedAndLeft)
{
    // The developer switch and a registered profile let qualify and challenge reach their start
    // screens without the login or the update check.
    Start("-developer");
    run->GetGame().GetActiveProfile()->SetRegistered(true);
    // Each step: a button of the state shown, then the state that follows.
    const std::pair<const char*, const char*> walk[] = {
        {"options", "Du3.StateMenuOptions"},
        {"profiles", "Du3.StateMenuOptionsProfiles"},
        {"back", "Du3.StateMenuOptions"},
        {"profiles", "Du3.StateMenuOptionsProfiles"},
        {"player", "Du3.StateMenuOptionsPlayer"},
        {"register", "Du3.StateMenuRegistration"},
        {"back", "Du3.StateMenuOptionsPlayer"},
        {"edit", "Du3.StateMenuEditData"},
        {"back", "Du3.StateMenuOptionsPlayer"},
        {"back", "Du3.StateMenuOptions"},
        {"sound", "Du3.StateMenuOptionsSound"},
        {"back", "Du3.StateMenuOptions"},
        {"control", "Du3.StateMenuOptionsControl"},
        {"back", "Du3.StateMenuOptions"},
        {"back", "Du3.StateMenuMain"},
        {"help", "Du3.StateMenuHelp"},
        {"back", "Du3.StateMenuMain"},
        {"credits", "Du3.StateMenuCredits"},
        {"back", "Du3.StateMenuMain"},
        {"play", "Du3.StateMenuPlay"},
        {"training", "Du3.StateMenuTrackSelection"},
        {"player", "Du3.StateMenuOptionsPlayer"},
        {"back", "Du3.StateMenuTrackSelection"},
        {"back", "Du3.StateMenuPlay"},
        {"qualify", "Du3.StateMenuStartQualifying"},
        {"cancel", "Du3.StateMenuPlay"},
        {"challenge", "Du3.StateMenuStartTournament"},
        {"cancel", "Du3.StateMenuPlay"},
        {"back", "Du3.StateMenuMain"},
    };
    // Each click must leave the state named beside it; a failure names the button.
    for (const auto& [button, next] : walk) {
        Click(button);
        EXPECT_STREQ(StateName(), next) << button;
    }
    // The login and the update check, which the developer switch passes by.
    run->GetGame().GetActiveProfile()->SetRegistered(false);
    // The developer switch still skips the update check, so an unregistered qualify goes to the
    // login.
    Click("play");
    const std::pair<const char*, const char*> online[] = {
        {"qualify", "Du3.StateMenuLogin"},
        {"register", "Du3.StateMenuRegistration"},
        {"back", "Du3.StateMenuLogin"},
        {"back", "Du3.StateMenuPlay"},
    };
    for (const auto& [button, next] : online) {
        Click(button);
        EXPECT_STREQ(StateName(), next) << button;
    }
    run.reset();
    // Restarted without the developer switch, qualify now meets the update check.
    Start();
    Click("play");
    Click("qualify");
    ASSERT_STREQ(StateName(), "Du3.StateMenuUpdater");
    // The box stands over the play menu's place, modal, in the middle. The check fails at once
    // here (no updater in the working folder), so the box is the one that offers the updater.
    GuiDialog* box = menu->GetUpdaterState()->GetDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetName(), "updater_error");
    EXPECT_TRUE(box->IsModal());
    // Cancel in the error box returns to the play menu.
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
    // Only one dialog of the menu is open at a time.
    EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);
}

TEST_F(MenuTest, TheOptionsSaveTheProfileFileOnTheWayBack)
{
    Start();
    const std::string file = installation.UserFile("ProfileConfig.xml");
    // Because the file does not exist yet, finding the nickname in it later shows that leaving the
    // options wrote it.
    EXPECT_FALSE(std::filesystem::exists(file));
    Click("options");
    // The nickname is changed while the options are shown, so only the way back can have saved it.
    run->GetGame().GetActiveProfile()->SetNickname(L"Ada");
    Click("back");
    EXPECT_NE(ReadFileBytes(file).find("Ada"), std::string::npos);
}

TEST_F(MenuTest, HelpShowsEachPageWithTheFocusOnTheClickedPageOrOnTheNextByKey)
{
    std::string strings = GameInstallation::TreeFile("strings.xml");
    // Page 1 without any text; page 2 with a gap between its messages.
    strings = std::regex_replace(strings, std::regex("<string id=\"help_page1_msg[0-9]\">.*</string>\n"), "");
    // Renaming msg0 to msg3 leaves page 2 without its first message.
    strings = std::regex_replace(strings, std::regex("<string id=\"help_page2_msg0\">"), "<string id=\"help_page2_msg3\">");
    installation.Write("strings.xml", strings);
    Start();
    Click("help");
    StateMenuHelp* help = menu->GetHelpState();
    GuiDialog* dialog = help->GetDialog();
    ASSERT_NE(dialog, nullptr);
    GuiSystem& gui = *run->GetGame().GetGui();
    // Builds what the message element should show for a page. It joins messages 0 to 4 that exist
    // in the string table, each followed by two breaks, and skips missing keys, so page 1 gives an
    // empty text.
    auto pageText = [&](int page) {
        std::wstring text;
        for (int i = 0; i < 5; ++i) {
            std::wstring message;
            if (gui.GetText(message, String("help_page" + std::to_string(page) + "_msg" + std::to_string(i))))
                text += message + L"<br/><br/>";
        }
        return text;
    };
    struct Case {
        const char* button;
        // A null button means the first case checks the help as it opened, without any click.
        bool byKey; // Return on the focused button instead of a click
        int page;
        const char* focus;
    };
    // Opened, and led on with Return, the focus waits on the next page's button (the last page's
    // on "back"); a click leaves it on the page clicked.
    const Case cases[] = {
        {nullptr, false, 0, "page1"}, {"page3", false, 3, "page3"}, {"page1", false, 1, "page1"},
        {"page2", false, 2, "page2"}, {"page0", false, 0, "page0"}, {"page0", true, 0, "page1"},
        {"page1", true, 1, "page2"},  {"page3", true, 3, "back"},
    };
    for (const Case& c : cases) {
        if (c.button && c.byKey) {
            // The focus is put on the button and Return is posted down and up, so the dialog's own
            // key handling leads on to the next page.
            ASSERT_TRUE(dialog->SetFokus(c.button));
            run->GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::Return, L'\r', true));
            run->GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::Return, L'\r', false));
            run->Frame();
        } else if (c.button) {
            Click(c.button);
        }
        EXPECT_EQ(help->GetPage(), c.page);
        EXPECT_EQ(Narrow(dialog->GetElementText("message")), Narrow(pageText(c.page))) << c.page;
        // Exactly one of the four page buttons is selected: the one of the page shown.
        for (int page = 0; page < 4; ++page)
            EXPECT_EQ(dialog->IsSelected(String("page" + std::to_string(page))), page == c.page) << c.page;
        ASSERT_NE(dialog->GetFokus(), nullptr);
        EXPECT_EQ(dialog->GetFokus()->GetID(), c.focus) << c.page << " " << c.byKey;
    }
    // Page 1 had all its messages removed from the string table.
    EXPECT_TRUE(pageText(1).empty());
    EXPECT_NE(Narrow(pageText(0)).find("Steer with"), std::string::npos);
    // The shown text has the key placeholders expanded.
    auto* message = static_cast<GuiText*>(dialog->GetElementByID("message"));
    EXPECT_EQ(Narrow(message->GetShownText()).find("[left]"), std::string::npos);
    // The last page names the player: by the profile's name until a nickname is registered.
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    ASSERT_TRUE(profile.GetNickname().empty());
    EXPECT_NE(Narrow(message->GetShownText()).find("races as " + profile.GetId().Std() + "."), std::string::npos);
    profile.SetNickname(L"Ada");
    // The last case left page 3 showing. Going to page 0 and back shows page 3 anew, after the
    // nickname change.
    Click("page0");
    Click("page3");
    EXPECT_NE(Narrow(message->GetShownText()).find("races as Ada."), std::string::npos);
}

TEST_F(MenuTest, CreditsEndOnAKeyReleaseOrWithTheirAnimation)
{
    Start();
    Click("credits");
    ASSERT_STREQ(StateName(), "Du3.StateMenuCredits");
    GuiDialog* credits = menu->GetCreditsState()->GetDialog();
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->IsAnimating());
    struct Case {
        int device;
        bool down;
        const char* after;
    };
    // A Space press on device 0, a release on device 1 and a press on device 2 keep the credits.
    // Only the release on device 0 returns to the main menu.
    const Case cases[] = {
        {0, true, "Du3.StateMenuCredits"},
        {1, false, "Du3.StateMenuCredits"},
        {2, true, "Du3.StateMenuCredits"},
        {0, false, "Du3.StateMenuMain"},
    };
    for (const Case& c : cases) {
        run->GetSystem().PostEvent(std::make_unique<KeyEvent>(c.device, Key::Space, 0, c.down));
        run->Frame();
        EXPECT_STREQ(StateName(), c.after) << c.device << c.down;
    }
    Click("credits");
    ASSERT_STREQ(StateName(), "Du3.StateMenuCredits");
    credits = menu->GetCreditsState()->GetDialog();
    // The credits must end when their animation ends: at or after its start plus its length, and
    // within two frames of that.
    const double end = credits->GetAnimationStart() + credits->GetAnimationLength();
    // No key is sent this time, so only the animation can end the credits; the wait is limited to
    // 2000.
    ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() != menu->GetCreditsState(); }, 2000));
    EXPECT_STREQ(StateName(), "Du3.StateMenuMain");
    EXPECT_GE(run->GetSystem().GetApplicationTime(), end);
    EXPECT_LT(run->GetSystem().GetApplicationTime(), end + 2 * GameRun::kFrame);
}

// A race that opens at once and leaves again when told.
class ReturningRace : public RaceMode {
public:
    // The empty body keeps this race from entering any start state of its own.
    void EnterStartState() override {}
};

// Has the signature of the table's makeLiveRace entry and ignores all four arguments.
RaceMode* MakeReturningRace(int, int, int, int)
{
    return new ReturningRace;
}

TEST_F(MenuTest, BackFromARaceTheMenuLoadsAgainWithItsAdvertsAndItsOneMusicPlayer)
{
    // The table is copied here and written back at the end, so later tests create the real live
    // race again.
    GameModeTable saved = GameModeTable::Get();
    GameModeTable::Get().makeLiveRace = &MakeReturningRace;
    Start();
    GameGui& gui = *run->GetGame().GetGui();
    // Counts the HUDs that carry the given name.
    auto huds = [&](const char* name) {
        int count = 0;
        for (int i = 0; i < gui.GetHUDCount(); ++i)
            count += gui.GetHUD(i)->GetName() == name;
        return count;
    };
    EXPECT_EQ(huds(MenuMode::kBackgroundAdvert), 1);
    EXPECT_EQ(huds(MenuMode::kSkierAdvert), 1);
    SoundPlayer* music = menu->GetMusicPlayer();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->IsLooped());
    // The menu music plays looped at half the default profile volume.
    EXPECT_FLOAT_EQ(music->GetVolume(), float(GameProfile::DefaultVolume * 0.5));
    EXPECT_TRUE(music->IsPlaying());

    ASSERT_TRUE(run->GetGame().StartTrainingRace(3, 2));
    // The race's loading shows its hint and the race's own menu-background adverts (its
    // activation opens them once), nothing of the menu's.
    EXPECT_EQ(huds(MenuMode::kBackgroundAdvert), 1);
    EXPECT_EQ(huds(MenuMode::kSkierAdvert), 1);
    // During the race's loading no dialog is open, the menu music is stopped and the menu holds no
    // background advert.
    EXPECT_EQ(gui.GetDialogCount(), 0);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(menu->GetBackgroundAdvert(), nullptr);
    run->Frame();

    // Returning to the menu enters its loading state first; only later frames reach the main menu.
    run->GetGame().SetMode(menu);
    EXPECT_EQ(menu->GetState(), menu->GetLoadingState());
    ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
    EXPECT_EQ(huds(MenuMode::kBackgroundAdvert), 1);
    EXPECT_EQ(huds(MenuMode::kSkierAdvert), 1);
    // The menu keeps the same music player across the race instead of creating another.
    EXPECT_EQ(menu->GetMusicPlayer(), music);
    EXPECT_TRUE(music->IsPlaying());
    // Only the main menu's dialog is open, once.
    EXPECT_EQ(gui.GetDialogCount(), 1);
    GameModeTable::Get() = saved;
}

TEST_F(MenuTest, WithoutMenuMusicTheMenuIsSilentAfterOneWarning)
{
    // The menu music file is removed before the start, so the menu starts without it.
    installation.Remove("sounds/music/menu.ogg");
    LogCapture log;
    Start();
    // No player is made when the file is missing.
    EXPECT_EQ(menu->GetMusicPlayer(), nullptr);
    int warnings = 0;
    for (const std::wstring& line : log.Lines())
        warnings += line.find(L"no menu music sounds/music/menu.ogg") != std::wstring::npos;
    // Exactly one warning is logged for the missing file.
    EXPECT_EQ(warnings, 1);
}

TEST_F(MenuTest, ExitShutsTheGameDown)
{
    LogCapture log;
    Start();
    Click("exit");
    // After exit, the next frame reports that the game stopped, and Finish gives exit code 0.
    EXPECT_FALSE(run->Frame());
    EXPECT_EQ(run->Finish(), 0);
    EXPECT_TRUE(log.Contains(L"shutdown 0: MenuMode Exit"));
}

TEST_F(MenuTest, AWebsiteThatCannotBeOpenedKeepsThePlayerInTheMenu)
{
    // The three links are one with an HTML entity in the host name, one with a javascript scheme,
    // and one with a space in the host.
    for (const char* href : {"https://www.ski&#246;race.invalid/", "javascript:alert(1)", "https://a b.invalid/"}) {
        std::string description = GameInstallation::TreeFile("gui/gui.xml");
        // Every href in the GUI description is replaced by the case's link before the game starts.
        description = std::regex_replace(description, std::regex("href=\"[^\"]*\""), std::string("href=\"") + href + "\"");
        installation.Write("gui/gui.xml", description);
        LogCapture log;
        Start();
        Click("website");
        EXPECT_TRUE(run->Frame()) << href;
        EXPECT_STREQ(StateName(), "Du3.StateMenuMain") << href;
        // The menu's website exit is never logged. Some log line is still written, so the failure
        // is not silent.
        EXPECT_FALSE(log.Contains(L"MenuMode Website")) << href;
        EXPECT_FALSE(log.Lines().empty()) << href;
        // The run is reset so the next link is read by a fresh start.
        run.reset();
    }
}

}
