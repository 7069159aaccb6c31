/*
 * Tests that the menu's dialog classes are built from the GUI description and pass on only the
 * actions they don't handle themselves: the message box, the paged profile list, the sound options
 * and the registration form. Each test runs the game through the menu fixture. Prepare rewrites
 * gui.xml, strings.xml and the application config, so it must come before Start. Record then makes
 * a RecordingMode current, so each element id a dialog passes on lands in one vector that the
 * tests compare. Cases that start the game more than once reset the run at the end of each pass.
 */
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/AccountData.h"
#include "game/menu/DialogFactory.h"
#include "game/menu/MessageBox.h"
#include "game/menu/OptionsSoundMenu.h"
#include "game/menu/ProfileMenu.h"
#include "game/menu/ProfileRegistrationMenu.h"
#include "game/menu/StateMenuOptionsSound.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiInput.h"
#include "platform/network/ClientRequest.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundRenderer.h"
#include "tests/game/menu/MenuFixture.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NarrowText.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

// A mode whose state records the ids of the actions that reach it: what the dialogs pass on.
class RecordingState : public ModeState {
public:
    using ModeState::ModeState;
    // Stores the id of every element a dialog forwards, in arrival order; an action the dialog
    // handles itself never gets here.
    void NotifyElementAction(GuiElement* element) override { actions.push_back(element->GetID().Std()); }
    // Grows for the whole test and is never cleared, so the expectations list every action since
    // Record in order.
    std::vector<std::string> actions;
};

// The member state is built before the constructor body runs, so SetState gets a live object. The
// mode is never started; it only hands actions to its state.
class RecordingMode : public Mode {
public:
    // The state's constructor gets this mode, so state and mode point at each other for the
    // fixture's lifetime.
    RecordingMode() { SetState(&state); }
    RecordingState state{this};
};

// The registration form as a dialog of the description (the account states open it).
const char* kRegistrationDialog = R"(
  <registration id="registration" width="0.9" height="0.72">
    <input id="registration_nickname" x="0.02" y="0.02" width="0.3" height="0.04"/>
    <input id="registration_password" x="0.02" y="0.07" width="0.3" height="0.04" masked="1"/>
    <input id="registration_confirm" x="0.02" y="0.12" width="0.3" height="0.04" masked="1"/>
    <input id="registration_name" x="0.02" y="0.17" width="0.3" height="0.04"/>
    <input id="registration_surname" x="0.02" y="0.22" width="0.3" height="0.04"/>
    <input id="registration_birthyear" x="0.02" y="0.27" width="0.3" height="0.04" filter="1"/>
    <input id="registration_email" x="0.02" y="0.32" width="0.3" height="0.04"/>
    <input id="registration_zip" x="0.02" y="0.37" width="0.3" height="0.04"/>
    <text id="registration_country" x="0.4" y="0.02" width="0.3" height="0.04"/>
    <button id="less" x="0.72" y="0.02" width="0.05" height="0.04"/>
    <button id="more" x="0.8" y="0.02" width="0.05" height="0.04"/>
    <text id="ranking" x="0.4" y="0.07" width="0.1" height="0.04" text="Region"/>
    <text id="registration_ranking" x="0.5" y="0.07" width="0.2" height="0.04"/>
    <button id="ranking_less" x="0.72" y="0.07" width="0.05" height="0.04"/>
    <button id="ranking_more" x="0.8" y="0.07" width="0.05" height="0.04"/>
    <radio id="registration_male" x="0.4" y="0.12" width="0.1" height="0.04" group="sex"/>
    <radio id="registration_female" x="0.52" y="0.12" width="0.1" height="0.04" group="sex"/>
    <text id="info" x="0.4" y="0.17" width="0.2" height="0.04" text="News"/>
    <checkbox id="registration_info" x="0.62" y="0.17" width="0.04" height="0.04"/>
    <button id="send" x="0.4" y="0.5" width="0.2" height="0.05"/>
  </registration>
)";

// The game in its menu, its actions going to a recording mode, so that what a dialog passes on
// is seen.
class DialogClassesTest : public MenuFixture {
protected:
    // Installs the registration form, the given extra strings and the edition's account switch.
    void Prepare(const std::string& strings, bool canChangeUserData)
    {
        // The tree's form, countries and locations give way to the case's.
        std::string description = GameInstallation::TreeFile("gui/gui.xml");
        // Removes the tree's own registration element. "[^]*?" matches any character, line breaks
        // included, and stops at the first closing tag, so the case's form is the only one left.
        description = std::regex_replace(description, std::regex("<registration [^]*?</registration>"), "");
        // Inserting before the last closing tag makes the case's form one more dialog of the
        // description.
        description.insert(description.rfind("</gui>"), kRegistrationDialog);
        installation.Write("gui/gui.xml", description);
        std::string table = GameInstallation::TreeFile("strings.xml");
        // Removes every single-line country and location string of the tree, so the case's strings
        // alone decide which ids exist; an empty string list leaves no countries or locations at
        // all.
        table = std::regex_replace(table, std::regex("<string id=\"(country|registration_ranking)[0-9]+\">.*?</string>"), "");
        // The case's strings go just before the table's closing tag, so they parse as ordinary
        // entries.
        table.insert(table.rfind("</strings>"), strings);
        installation.Write("strings.xml", table);
        std::string config = GameInstallation::DefaultAppConfig();
        // Only the switch text is replaced; with canChangeUserData true the default config stays
        // as it is.
        if (!canChangeUserData)
            config = std::regex_replace(config, std::regex("changeuserdata=\"1\""), "changeuserdata=\"0\"");
        // The config is set before Start, which is when the game reads it.
        installation.SetAppConfig(config);
    }
    // The game goes before the mode it may still have current.
    void TearDown() override { run.reset(); }
    // Makes the recording mode current and runs one frame before any dialog is opened by the test.
    void Record()
    {
        run->GetGame().SetMode(&recording);
        run->Frame();
    }
    // A reference, so a test sees actions added after it was called.
    std::vector<std::string>& Actions() { return recording.state.actions; }

    // A fixture member rather than a local, so it stays alive as long as the run that holds it as
    // its mode.
    RecordingMode recording;
};

// The factory reads only id, width and height: a dialog is made only when id and width are given,
// and any other attribute stops it.
TEST_F(DialogClassesTest, TheFactoryTakesIdWidthAndHeightAndNothingElse)
{
    // The game has to be started so that Gui() has a GUI for the factory to attach the dialog to.
    Start();
    struct Case {
        const char* xml;
        bool made;
        float width, height;
        const wchar_t* logged;
    };
    // A missing height is read as 0. 1e39 lies above the float range (about 3.4e38) and is
    // refused, while -3.4e38 and 3.4e38 lie inside it and are taken unchanged.
    const Case cases[] = {
        {R"(<messagebox id="box" width="0.5" height="0.2"/>)", true, 0.5f, 0.2f, nullptr},
        {R"(<messagebox id="box" width="0.5"/>)", true, 0.5f, 0.0f, nullptr},
        {R"(<messagebox width="0.5" height="0.2"/>)", false, 0, 0, L"missing attribute 'id'"},
        {R"(<messagebox id="box" height="0.2"/>)", false, 0, 0, L"missing attribute 'width'"},
        {R"(<messagebox id="box" width="0.5" x="0.1"/>)", false, 0, 0, L"unexpected attribute 'x'"},
        {R"(<messagebox id="box" width="1e39"/>)", false, 0, 0, L"invalid value '1e39' of attribute 'width'"},
        {R"(<messagebox id="box" width="-3.4e38" height="3.4e38"/>)", true, -3.4e38f, 3.4e38f, nullptr},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        document.Parse(c.xml);
        // A fresh capture for each case, so one case's error text can't satisfy another's.
        LogCapture log;
        // The unique_ptr owns each dialog made here, so it is deleted at the end of each pass and
        // never shown.
        std::unique_ptr<GuiElement> made(MakeGameDialog<MessageBox>(&Gui(), document.RootElement()));
        // The assertion stops at the first case whose outcome differs; the xml is printed to show
        // which case it was.
        ASSERT_EQ(made != nullptr, c.made) << c.xml;
        // Only the refused cases name a log text; an accepted case leaves no expectation on the
        // log.
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.xml;
        }
        // A refused case has nothing left to inspect.
        if (!made)
            continue;
        EXPECT_TRUE(made->IsDerived(MessageBox::TYPE));
        EXPECT_EQ(made->GetID(), "box");
        // The position is always 0,0 because the factory takes no x or y.
        EXPECT_EQ(made->GetX(), 0.0f);
        EXPECT_EQ(made->GetY(), 0.0f);
        EXPECT_EQ(made->GetWidth(), c.width) << c.xml;
        EXPECT_EQ(made->GetHeight(), c.height) << c.xml;
    }
}

TEST_F(DialogClassesTest, TheGameGuiBuildsEachKindAsItsClass)
{
    std::string description = GameInstallation::TreeFile("gui/gui.xml");
    // Adds the registration form and a message box with two buttons to the tree's description,
    // before the game reads it.
    description.insert(description.rfind("</gui>"), std::string(kRegistrationDialog) +
                                                        R"(<messagebox id="message" width="0.5" height="0.2">
          <button id="okay" x="0.02" y="0.02" width="0.2" height="0.05"/>
          <button id="retry" x="0.26" y="0.02" width="0.2" height="0.05"/>
        </messagebox>)");
    installation.Write("gui/gui.xml", description);
    Start();
    // Recording comes before any Open, so the clicks below reach the recording state.
    Record();
    // Maps each dialog name in the description to the class it has to be built as.
    const std::pair<const char*, const Du3::Rtti*> kinds[] = {
        {"profilesmenu", &ProfileMenu::TYPE},
        {"optionssound", &OptionsSoundMenu::TYPE},
        {"registration", &ProfileRegistrationMenu::TYPE},
        {"message", &MessageBox::TYPE},
    };
    // Each dialog is opened, checked and closed again before the next one, so only one is open at
    // a time.
    for (const auto& [name, type] : kinds) {
        GuiDialog* dialog = driver->Open(name);
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_TRUE(dialog->IsDerived(*type)) << name;
        // Every kind starts at x 0, which is where a factory-made dialog puts it.
        EXPECT_EQ(dialog->GetX(), 0.0f) << name;
        Gui().CloseDialog(dialog, 0);
    }
    // The message box keeps its "okay" and closes; any other button reaches the state.
    GuiDialog* box = driver->Open("message", true);
    // "retry" isn't handled by the box: it goes on to the state, and the box stays open.
    ASSERT_TRUE(driver->Click(box, "retry"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"retry"}));
    EXPECT_TRUE(Gui().IsOpen(box));
    // "okay" is handled by the message box itself: it adds no action and closes the box.
    ASSERT_TRUE(driver->Click(box, "okay"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"retry"}));
    EXPECT_FALSE(Gui().IsOpen(box));
    // A frame passes after the close before the next dialog is opened.
    run->Frame();
    // The game's own "messagebox" is a plain dialog: its "okay" reaches the state.
    box = driver->Open("messagebox", true);
    ASSERT_NE(box, nullptr);
    // The tree's "messagebox" doesn't come from MessageBox, so its "okay" is just an action like
    // any other.
    EXPECT_FALSE(box->IsDerived(MessageBox::TYPE));
    ASSERT_TRUE(driver->Click(box, "okay"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"retry", "okay"}));
}

// Seven profiles, P0 to P6, with P3 active, so the list needs two pages of six.
TEST_F(DialogClassesTest, TheProfileListShowsPagesOfSixFromTheStoredStart)
{
    WriteProfiles(7, 3);
    Start();
    Record();
    GameProfile* active = run->GetGame().GetActiveProfile();
    ASSERT_NE(active, nullptr);
    struct Case {
        int start;
        std::vector<std::string> shown;
        bool upGhosted, downGhosted;
    };
    const std::vector<std::string> first = {"P0", "P1", "P2", "P3", "P4", "P5"};
    // A start past the end (9) or equal to the count (7) falls back to the first page. A start of
    // 3 shows only the four profiles from P3 on, with page down ghosted, because 3 + 6 passes the
    // count of 7.
    const Case cases[] = {
        {0, first, true, false},
        {6, {"P6"}, false, true},
        {9, first, true, false},
        {7, first, true, false},
        {-3, first, true, false}, // a start an edited file holds below 0 counts as 0
        {3, {"P3", "P4", "P5", "P6"}, false, true},
    };
    for (const Case& c : cases) {
        // The start is set before opening because the list is built when the dialog opens.
        active->SetStart(c.start);
        auto* dialog = static_cast<ProfileMenu*>(driver->Open("profilesmenu"));
        ASSERT_NE(dialog, nullptr);
        auto* list = static_cast<GuiContainer*>(dialog->GetElementByID("list", GuiContainer::TYPE));
        ASSERT_NE(list, nullptr);
        std::vector<std::string> shown;
        float lastY = -1;
        // Each button's y must be larger than the last one's, so the items stand in list order
        // from top to bottom.
        for (int i = 0; i < list->GetChildCount(); ++i) {
            auto* item = static_cast<GuiButton*>(list->GetChild(i));
            shown.push_back(Narrow(item->GetText()));
            // The active profile's button is selected; the items stand one below the other.
            EXPECT_EQ(item->IsSelected(), shown.back() == "P3") << c.start << " " << shown.back();
            EXPECT_GT(item->GetY(), lastY);
            lastY = item->GetY();
        }
        EXPECT_EQ(shown, c.shown) << c.start;
        // Page up is ghosted exactly when the list shows the first page.
        EXPECT_EQ(dialog->GetElementByID("page_up")->IsGhosted(), c.upGhosted) << c.start;
        EXPECT_EQ(dialog->GetElementByID("page_down")->IsGhosted(), c.downGhosted) << c.start;
        // Once built, "profile_id" labels name no item any more.
        EXPECT_EQ(dialog->GetText("profile_id", ""), L"");
        // Closed before the next case, which opens a new dialog with a new start.
        Gui().CloseDialog(dialog, 0);
    }

    // Paging: a move is stored and passed on; a page button that cannot move does nothing.
    active->SetStart(0);
    auto* dialog = static_cast<ProfileMenu*>(driver->Open("profilesmenu"));
    // Called directly, so a press at start 0 is tried even though the button is ghosted; it
    // neither moves the list nor adds an action.
    dialog->NotifyElementAction(dialog->GetElementByID("page_up"));
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(active->GetStart(), 0);
    // From start 0, page down moves to 6: the dialog shows from 6, the profile keeps 6, and the
    // click is passed on.
    ASSERT_TRUE(driver->Click(dialog, "page_down"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"page_down"}));
    EXPECT_EQ(dialog->GetFirstShown(), 6);
    EXPECT_EQ(active->GetStart(), 6);
    // From 6 there is no further page (6 + 6 is past 7), so this press neither moves nor adds a
    // second action.
    dialog->NotifyElementAction(dialog->GetElementByID("page_down"));
    EXPECT_EQ(Actions().size(), 1u);
    // Page up goes from 6 back to 0 and is passed on as well.
    dialog->NotifyElementAction(dialog->GetElementByID("page_up"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"page_down", "page_up"}));
    EXPECT_EQ(active->GetStart(), 0);
    // A profile's button makes it active and goes on to the state.
    Gui().CloseDialog(dialog, 0);
    // Reopened at start 0, so the list holds the six buttons P0 to P5.
    dialog = static_cast<ProfileMenu*>(driver->Open("profilesmenu"));
    auto* list = static_cast<GuiContainer*>(dialog->GetElementByID("list", GuiContainer::TYPE));
    ASSERT_EQ(list->GetChildCount(), 6);
    float x = 0, y = 0;
    // The second child's centre is turned into pixels; y is scaled by the screen width as well,
    // because GUI rects are measured in that one unit.
    const GuiRect rect = list->GetChild(1)->GetScreenRect();
    x = (rect.x + rect.width / 2) * float(Gui().GetScreenWidth());
    y = (rect.y + rect.height / 2) * float(Gui().GetScreenWidth());
    // Pointer move, press and release at one point form a click on P1's button.
    driver->Pointer(x, y);
    driver->Button(x, y, true);
    driver->Button(x, y, false);
    // The click makes P1 the active profile and then passes "profile_id" on.
    EXPECT_EQ(run->GetGame().GetProfileConfig()->GetActive(), "P1");
    EXPECT_EQ(Actions().back(), "profile_id");
}

TEST_F(DialogClassesTest, SoundSlidersWriteTheProfileAndTheMasterVolume)
{
    Start();
    // Going there through the main menu's buttons builds the sound dialog the way the game does.
    Click("options");
    Click("sound");
    ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsSound");
    GuiDialog* dialog = menu->GetOptionsSoundState()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsDerived(OptionsSoundMenu::TYPE));
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    SoundRenderer& sound = *run->GetSystem().mpSoundRenderer;
    ASSERT_NE(dialog->GetFokus(), nullptr);
    EXPECT_EQ(dialog->GetFokus()->GetID(), "global");
    // All sliders start at the profile's default of 0.8.
    for (const char* id : OptionsSoundMenu::kSliders)
        EXPECT_FLOAT_EQ(dialog->GetValue(id), 0.8f) << id;

    // The member pointer picks the profile getter that matches each slider, so one loop checks all
    // five.
    struct Case {
        const char* slider;
        float value;
        double (GameProfile::*volume)() const;
    };
    const Case cases[] = {
        {"global", 0.4f, &GameProfile::GetGlobalVolume},       {"avatar", 0.3f, &GameProfile::GetAvatarVolume},
        {"effects", 0.6f, &GameProfile::GetEffectsVolume},     {"interface", 0.2f, &GameProfile::GetInterfaceVolume},
        {"music", 0.5f, &GameProfile::GetMusicVolume},
    };
    for (const Case& c : cases) {
        // Each move is followed by a frame before the profile is read.
        ASSERT_TRUE(driver->MoveSlider(dialog, c.slider, c.value)) << c.slider;
        run->Frame();
        // Each profile volume has to match its slider within 0.01.
        EXPECT_NEAR((profile.*c.volume)(), c.value, 0.01) << c.slider;
    }
    // The renderer's master volume follows the global slider, at 0.4.
    EXPECT_NEAR(sound.GetVolume(), 0.4f, 0.01f);
    // The menu music follows the music volume, at half of it.
    ASSERT_NE(menu->GetMusicPlayer(), nullptr);
    // Music at 0.5 gives the menu player 0.25, half of it.
    EXPECT_NEAR(menu->GetMusicPlayer()->GetVolume(), 0.25f, 0.01f);
    // The buttons' clicks are heard first: they pass before the music is measured.
    Listen(sound, 32768);
    const double quiet = Listen(sound, 8192).rms;

    // Reset sets every volume back to 0.8, the sliders as well.
    Click("reset");
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ((profile.*c.volume)(), 0.8) << c.slider;
        EXPECT_FLOAT_EQ(dialog->GetValue(c.slider), 0.8f) << c.slider;
    }
    EXPECT_FLOAT_EQ(sound.GetVolume(), 0.8f);
    // Music at 0.8 gives the player 0.4.
    EXPECT_FLOAT_EQ(menu->GetMusicPlayer()->GetVolume(), 0.4f);
    // Heard on the loopback device: twice the master volume and 1.6 times the music's volume.
    Listen(sound, 32768);
    const double loud = Listen(sound, 8192).rms;
    EXPECT_GT(quiet, 0.001);
    // Master 0.4 to 0.8 doubles the level, and the music player going from 0.25 to 0.4 multiplies
    // it by 1.6, so the ratio is about 3.2, allowed to be off by 0.25.
    EXPECT_NEAR(loud / quiet, 2.0 * 1.6, 0.25);
}

TEST_F(DialogClassesTest, RegistrationCountriesNeedNotBeContiguousAndWrap)
{
    struct Case {
        const char* strings;
        std::vector<int> ids;
        std::vector<std::string> names;
    };
    // Ids 0, 5 and 7 are taken with the gaps between them; the entry with id 300 is not among the
    // countries.
    const Case cases[] = {
        {R"(<string id="country0"><text>Austria</text></string><string id="country5"><text>Germany</text></string>
            <string id="country7"><text>Switzerland</text></string><string id="country300"><text>Never</text></string>)",
         {0, 5, 7},
         {"Austria", "Germany", "Switzerland"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts its own game from its own string table, and the run is reset at the end
        // of the pass.
        Prepare(c.strings, true);
        Start();
        Record();
        auto* form = static_cast<ProfileRegistrationMenu*>(driver->Open("registration"));
        ASSERT_NE(form, nullptr);
        // The empty case has no countries at all.
        ASSERT_EQ(form->GetCountryCount(), static_cast<int>(c.ids.size()));
        std::vector<int> visited;
        std::vector<std::string> shown;
        // "less" on the first wraps to the last; "more" walks round again.
        ASSERT_TRUE(driver->Click(form, "less"));
        // Count times "more" from the last country: 7, then 0, then 5, wrapping at the end.
        for (size_t i = 0; i < c.ids.size(); ++i) {
            visited.push_back(form->GetCountryId());
            shown.push_back(Narrow(form->GetElementText("registration_country")));
            ASSERT_TRUE(driver->Click(form, "more"));
        }
        if (!c.ids.empty()) {
            EXPECT_EQ(visited.front(), c.ids.back());
            // Moving the first entry to the end turns 7, 0, 5 into 0, 5, 7, the order of the
            // strings.
            std::rotate(visited.begin(), visited.begin() + 1, visited.end());
            std::rotate(shown.begin(), shown.begin() + 1, shown.end());
            EXPECT_EQ(visited, c.ids);
            EXPECT_EQ(shown, c.names);
        } else {
            // Without any country the form sends country 0 and names none.
            EXPECT_EQ(form->GetCountryId(), 0);
            EXPECT_EQ(form->GetElementText("registration_country"), L"");
        }
        // The arrows stay inside the form: none of the clicks reaches the state.
        EXPECT_TRUE(Actions().empty());
        run.reset();
    }
}

TEST_F(DialogClassesTest, LocationsAndInfoShowAndGoOutAsTheyExist)
{
    struct Case {
        int locations;
        bool canChangeUserData;
        bool locationShown;
        bool locationSent;
        bool infoShown;
    };
    const Case cases[] = {
        {0, true, false, false, false},
        {1, true, false, true, false},
        {2, false, true, true, true},
    };
    // Location ids go up in threes (0, 3), so the form has to send the keys of the strings, not
    // their positions.
    for (const Case& c : cases) {
        std::string strings;
        for (int i = 0; i < c.locations; ++i)
            strings += "<string id=\"registration_ranking" + std::to_string(i * 3) + "\"><text>Region " +
                       std::to_string(i) + "</text></string>";
        // Only the last case turns the account switch off.
        Prepare(strings, c.canChangeUserData);
        Start();
        Record();
        auto* form = static_cast<ProfileRegistrationMenu*>(driver->Open("registration"));
        ASSERT_NE(form, nullptr);
        // A single location is sent without being shown; only two or more show the label, the
        // value and both arrows.
        for (const char* id : {"ranking", "registration_ranking", "ranking_more", "ranking_less"})
            EXPECT_EQ(form->GetElementByID(id)->IsInvisible(), !c.locationShown) << id << " " << c.locations;
        EXPECT_EQ(form->GetElementByID("registration_info")->IsInvisible(), !c.infoShown) << c.locations;
        EXPECT_EQ(form->GetElementByID("info")->IsInvisible(), !c.infoShown) << c.locations;
        // Info starts checked. Stepping once shows the second region, and clicking the box clears
        // it.
        if (c.locations == 2) {
            EXPECT_TRUE(form->IsChecked("registration_info"));
            ASSERT_TRUE(driver->Click(form, "ranking_more"));
            EXPECT_EQ(form->GetElementText("registration_ranking"), L"Region 1");
            ASSERT_TRUE(driver->Click(form, "registration_info"));
            EXPECT_EQ(form->GetInfo(), 0);
        }
        ClientRequest request;
        request.AddCommand("register");
        // The command has to be added first; without it the form refuses.
        ASSERT_TRUE(form->AddRequestParameters(&request));
        std::vector<std::string> names;
        for (const ClientCommand::Parameter& parameter : request.GetCommand(0)->GetParameters())
            names.push_back(parameter.name.Std());
        // The fixed fields always go out in this order; location and info are appended only when
        // the case sends them.
        std::vector<std::string> expected = {"email", "firstname", "lastname", "birthyear", "fk_country", "zipcode", "male"};
        if (c.locationSent)
            expected.push_back("location");
        if (c.infoShown)
            expected.push_back("info");
        EXPECT_EQ(names, expected) << c.locations;
        if (c.locations == 2) {
            // Index 7 is location and 8 is info; "0" is info after the click cleared it.
            EXPECT_EQ(request.GetCommand(0)->GetParameters()[7].value, "3"); // the second region's key
            EXPECT_EQ(request.GetCommand(0)->GetParameters()[8].value, "0");
        }
        EXPECT_TRUE(Actions().empty());
        run.reset();
    }
}

TEST_F(DialogClassesTest, TheFormKeepsWhatIsTypedSendsItInOrderAndFillsFromAccountData)
{
    // Countries 0 and 5 and locations 2 and 4, with the account switch off so the info box is part
    // of the form.
    Prepare(R"(<string id="country0"><text>Austria</text></string><string id="country5"><text>Germany</text></string>
               <string id="registration_ranking2"><text>North</text></string><string id="registration_ranking4"><text>South</text></string>)",
            false);
    Start();
    Record();
    auto* form = static_cast<ProfileRegistrationMenu*>(driver->Open("registration"));
    ASSERT_NE(form, nullptr);
    const std::pair<const char*, const wchar_t*> typed[] = {
        {"registration_nickname", L"ada"},  {"registration_password", L"secret1"}, {"registration_confirm", L"secret1"},
        {"registration_name", L"Ada"},      {"registration_surname", L"L\u00f6w"},  {"registration_birthyear", L"1990"},
        {"registration_email", L"a@b.ch"},  {"registration_zip", L"8000"},
    };
    // With every field empty, the form isn't complete even when true is passed.
    EXPECT_FALSE(form->IsFormComplete(true));
    for (const auto& [id, text] : typed) {
        // A click gives the input the focus before anything is typed.
        ASSERT_TRUE(driver->Click(form, id));
        ASSERT_TRUE(driver->Type(text));
        // A form built anew shows what was typed.
        EXPECT_EQ(form->GetText(id, ""), text) << id;
    }
    // Every field filled and the passwords matching make the form complete.
    EXPECT_TRUE(form->IsFormComplete(false));
    ASSERT_TRUE(driver->Click(form, "registration_female"));
    // One "more" moves from country 0 to country 5.
    ASSERT_TRUE(driver->Click(form, "more"));
    // Typing, the radios and the steppers stay in the form; "send" goes on.
    EXPECT_TRUE(Actions().empty());
    // "send" is the only control of the form that is passed on.
    ASSERT_TRUE(driver->Click(form, "send"));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"send"}));

    ClientRequest request;
    // Without a request, or without a command in it, nothing is added.
    EXPECT_FALSE(form->AddRequestParameters(nullptr));
    EXPECT_FALSE(form->AddRequestParameters(&request)); // no command to carry them
    request.AddCommand("register");
    ASSERT_TRUE(form->AddRequestParameters(&request));
    std::vector<std::pair<std::string, std::string>> sent;
    for (const ClientCommand::Parameter& parameter : request.GetCommand(0)->GetParameters())
        sent.emplace_back(parameter.name.Std(), parameter.value.Std());
    // The surname's non-ASCII letter goes out as UTF-8. Location "2" is the first location, never
    // stepped. Info "1" is the box still checked.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"email", "a@b.ch"}, {"firstname", "Ada"}, {"lastname", "L\xc3\xb6w"}, {"birthyear", "1990"}, {"fk_country", "5"},
        {"zipcode", "8000"}, {"male", "0"},        {"location", "2"},         {"info", "1"},
    };
    EXPECT_EQ(sent, expected);

    // Filling from the account data.
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    profile.SetNickname(L"adalow");
    AccountData data;
    data.firstName = L"Ada";
    data.lastName = L"Lovelace";
    data.email = L"ada@example.invalid";
    data.birthYear = L"1815";
    data.male = 1;
    data.countryId = 0;
    data.zipCode = L"10115";
    data.locationId = 4;
    // Filling overwrites everything typed above with the profile's nickname and the account data.
    form->FillForm(profile, data);
    EXPECT_EQ(form->GetElementText("registration_nickname"), L"adalow");
    // The nickname is shown but ghosted, so it can't be edited.
    EXPECT_TRUE(form->GetElementByID("registration_nickname")->IsGhosted());
    // The passwords are cleared because the account data holds none.
    EXPECT_EQ(form->GetElementText("registration_password"), L"");
    EXPECT_EQ(form->GetElementText("registration_confirm"), L"");
    EXPECT_EQ(form->GetElementText("registration_name"), L"Ada");
    EXPECT_EQ(form->GetElementText("registration_surname"), L"Lovelace");
    EXPECT_EQ(form->GetElementText("registration_email"), L"ada@example.invalid");
    EXPECT_EQ(form->GetElementText("registration_birthyear"), L"1815");
    EXPECT_EQ(form->GetElementText("registration_zip"), L"10115");
    // Country id 0 and location id 4 pick Austria and South by their keys.
    EXPECT_EQ(form->GetElementText("registration_country"), L"Austria");
    EXPECT_EQ(form->GetElementText("registration_ranking"), L"South");
    EXPECT_TRUE(form->IsSelected("registration_male"));
    EXPECT_FALSE(form->IsSelected("registration_female"));
    EXPECT_FALSE(form->IsFemale());
    EXPECT_TRUE(form->IsChecked("registration_info"));
    // With the password fields empty, the form passes only when true is given.
    EXPECT_FALSE(form->IsFormComplete(false));
    EXPECT_TRUE(form->IsFormComplete(true));
    // Ids the lists do not hold leave the first entries chosen.
    data.countryId = 99;
    data.locationId = 99;
    data.male = 0;
    form->FillForm(profile, data);
    EXPECT_EQ(form->GetCountryIndex(), 0);
    EXPECT_EQ(form->GetLocationIndex(), 0);
    EXPECT_EQ(form->GetElementText("registration_ranking"), L"North");
    EXPECT_TRUE(form->IsSelected("registration_female"));
}

} // namespace
