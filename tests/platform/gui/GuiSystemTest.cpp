/*
 * Tests a GuiSystem built from an XML description and a string table: how elements are built, how
 * bad descriptions are reported, the dialog stack and HUDs, fades, persistent texts, pointer and
 * key routing, sliders, application dialog kinds, models, graphics and key names. GuiTestDriver
 * feeds time, pointer and keys into the system. An element's action goes up to its dialog and then
 * to the mode state, where RecordingState keeps the ids in order so a test can compare the whole
 * sequence. Each test starts from the fixture, which wires table, application, mode and state
 * before Init loads the shared description.
 */
#include "platform/gui/GuiSystem.h"

#include "GuiTestFixtures.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/Keys.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiInput.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A mode state of a real mode of an application: records the ids of the actions that reach it.
class RecordingState : public ModeState {
public:
    using ModeState::ModeState;
    // Stores the element id as a narrow string; tests compare the whole vector, so both order and
    // duplicates count.
    void NotifyElementAction(GuiElement* element) override { actions.push_back(element->GetID().Std()); }
    std::vector<std::string> actions;
};

// Has no behaviour of its own; it only carries the recording state for the application.
class TestMode : public Mode {};

// The application expands one placeholder, as the game does for its key names.
class TestApplication : public KroApplication {
public:
    // Replaces only the first "[left]" (6 characters) and always reports success, e.g. "Steer with
    // [left]" becomes "Steer with Left".
    bool ExpandPlaceholders(std::wstring& text) override
    {
        const size_t at = text.find(L"[left]");
        if (at != std::wstring::npos)
            text.replace(at, 6, L"Left");
        return true;
    }
};

// Declaration order matters: mState takes &mMode, so mMode must come first, and mDriver binds to
// mGui after it. Members are destroyed in reverse order, so mGui goes before the table and
// application it points to.
class GuiSystemTest : public ::testing::Test {
protected:
    // All wiring happens before Init. A failed ASSERT here is fatal in SetUp, so gtest skips the
    // test body.
    void SetUp() override
    {
        mStrings = ParseXml(kStringsXml);
        mTable = std::make_unique<StringTable>(mStrings->RootElement());
        // English is the language whose texts the tests expect, such as "Main menu" and "Okay".
        mTable->SetDefaultLanguage("en");
        mGuiXml = ParseXml(kGuiXml);
        mGui.SetStringTable(mTable.get());
        mApplication.SetMode(&mMode);
        mMode.SetState(&mState);
        mGui.SetApplication(&mApplication);
        // An 800 x 600 screen gives a screen-space height of 600 / 800 = 0.75, the value later
        // position and bounds checks use.
        mGui.SetScreenSize(800, 600);
        ASSERT_TRUE(mGui.Init(mGuiXml->RootElement()));
    }

    // The parsed documents are kept for the whole test next to the table built from them.
    std::unique_ptr<TiXmlDocument> mStrings, mGuiXml;
    std::unique_ptr<StringTable> mTable;
    TestApplication mApplication;
    TestMode mMode;
    RecordingState mState{&mMode};
    GuiSystem mGui;
    GuiTestDriver mDriver{mGui};
};

TEST_F(GuiSystemTest, BuildsEveryElementKindWithItsTranslatedLabels)
{
    GuiDialog* menu = mGui.OpenDialog("mainmenu");
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char* id;
        const Du3::Rtti& type;
    } cases[] = {
        {"title", GuiText::TYPE},    {"play", GuiButton::TYPE},     {"box", GuiContainer::TYPE},
        {"show", GuiCheckBox::TYPE}, {"male", GuiRadio::TYPE},      {"volume", GuiSlider::TYPE},
        {"nickname", GuiInput::TYPE}, {"distance", GuiNumber::TYPE}, {"flag", GuiImage::TYPE},
        {"website", GuiAHref::TYPE}, {"skier", GuiModel::TYPE},
    };
    for (const Case& c : cases) {
        GuiElement* element = menu->GetElementByID(c.id);
        ASSERT_NE(element, nullptr) << c.id;
        EXPECT_TRUE(element->GetType().IsExactly(c.type)) << c.id << " is " << element->GetType().GetName();
    }
    EXPECT_TRUE(menu->GetElementByID("volume")->IsDerived(GuiButton::TYPE));
    // A typed lookup returns null when the id exists but the element is of another type.
    EXPECT_EQ(menu->GetElementByID("play", GuiSlider::TYPE), nullptr);
    EXPECT_EQ(menu->GetElementText("title"), L"Main menu");
    EXPECT_EQ(menu->GetElementText("options"), L"Options"); // not a key: shown as written
    EXPECT_FLOAT_EQ(menu->GetValue("volume"), 0.5f);
    EXPECT_TRUE(menu->IsSelected("male"));
    EXPECT_TRUE(menu->GetElementByID("options")->IsGhosted());
    EXPECT_EQ(static_cast<GuiAHref*>(menu->GetElementByID("website"))->GetHref(), L"https://example.invalid/");
    EXPECT_EQ(static_cast<GuiModel*>(menu->GetElementByID("skier"))->GetCameraName(), "cam_guiShape1");
    EXPECT_EQ(mGui.GetGraphicFile("FLAG_EU"), "gui/flag_eu.png");
    EXPECT_EQ(mGui.GetColor("accent"), (ColorRGBA{1, 0, 0, 1}));
    EXPECT_EQ(mGui.GetText("play", "mainmenu"), L"Play");
    // A dialog id that is not in the description gives an empty text, not a failure.
    EXPECT_EQ(mGui.GetText("play", "nodialog"), L"");
    EXPECT_EQ(mGui.GetText("female", "mainmenu"), L""); // found behind the comment, without a text
    EXPECT_EQ(mGui.GetText("okay", "messagebox"), L"Okay");
    std::wstring text;
    // This overload looks up a string-table key directly and reports whether it was found.
    EXPECT_TRUE(mGui.GetText(text, "dialog_okay"));
    EXPECT_EQ(text, L"Okay");
}

TEST_F(GuiSystemTest, ReportsDescriptionProblemsWithFileDialogAndElementAndLoadsTheRest)
{
    // Each element shows one kind of fault: an unknown tag, a link with no href, an unknown
    // attribute, an out-of-range value, an unknown top-level kind and a dialog with no id.
    auto bad = ParseXml(R"(<gui>
      <dialog id="broken" width="0.5" height="0.5">
        <button id="fine" width="0.1" height="0.1"/>
        <wobbler id="strange"/>
        <link id="nohref" width="0.1" height="0.1"/>
        <text id="extra" colour="red"/>
        <slider id="toohigh" value="2"/>
      </dialog>
      <panel id="what"/>
      <dialog width="0.1"/>
    </gui>)");
    LogCapture log;
    // Loading still succeeds; faulty elements are logged with file, dialog and element, then
    // skipped.
    ASSERT_TRUE(mGui.LoadXml(bad->RootElement()));
    EXPECT_TRUE(log.Contains(L"gui.xml: dialog 'broken': unknown element kind <wobbler>"));
    EXPECT_TRUE(log.Contains(L"missing attribute 'href'"));
    EXPECT_TRUE(log.Contains(L"gui.xml: dialog 'broken': element <link> 'nohref' not loaded"));
    EXPECT_TRUE(log.Contains(L"colour"));
    EXPECT_TRUE(log.Contains(L"gui.xml: dialog 'broken': element <slider> 'toohigh' not loaded"));
    EXPECT_TRUE(log.Contains(L"gui.xml: unknown element kind <panel> 'what'"));
    EXPECT_TRUE(log.Contains(L"gui.xml: <dialog> without \"id\""));
    GuiDialog* broken = mGui.OpenDialog("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(broken->GetElementByID("fine"), nullptr);
    EXPECT_EQ(broken->GetElementByID("nohref"), nullptr);
    // Only "fine" survives, which shows that the four faulty children were all dropped.
    EXPECT_EQ(broken->GetChildCount(), 1);
    // The description was replaced: the old dialogs are gone.
    log.Clear();
    // LoadXml replaces the whole description, so the dialogs Init loaded in SetUp can no longer be
    // opened.
    EXPECT_EQ(mGui.OpenDialog("mainmenu"), nullptr);
    EXPECT_TRUE(log.Contains(L"could not open dialog mainmenu"));
}

TEST_F(GuiSystemTest, StackOpensClosesByHandleOnceAndKeepsHudsApart)
{
    GuiDialog* menu = mGui.OpenDialog("mainmenu");
    // Opened modal on top of the menu; HUDs below are counted apart, so the dialog count stays 2.
    GuiDialog* box = mGui.OpenDialog("messagebox", true);
    GuiDialog* name = mGui.OpenHUD("PlayerName", 0, 2, 2, 0.0f);
    GuiDialog* speed = mGui.OpenHUD("PlayerSpeed", 0, 2, 1, 0.0f);
    ASSERT_TRUE(menu && box && name && speed);
    EXPECT_EQ(mGui.GetDialogCount(), 2);
    EXPECT_EQ(mGui.GetTopDialog(), box);
    EXPECT_EQ(mGui.GetHUD(0), name);
    EXPECT_EQ(mGui.GetHUD(1), speed);
    // Bottom right and right middle of an 800 x 600 screen (height 0.75 in screen space).
    EXPECT_FLOAT_EQ(name->GetX(), 0.8f);
    EXPECT_FLOAT_EQ(name->GetY(), 0.65f);
    // The right-middle HUD sits at half the bottom HUD's y: 0.65 / 2 = 0.325.
    EXPECT_FLOAT_EQ(speed->GetY(), 0.325f);

    EXPECT_TRUE(mGui.CloseDialog(menu, 0));
    // A handle closes only once; a second close of the same dialog returns false.
    EXPECT_FALSE(mGui.CloseDialog(menu, 0));
    EXPECT_EQ(mGui.GetTopDialog(), box);
    // With no argument the top dialog is closed, and the call returns false once the stack is
    // empty.
    EXPECT_TRUE(mGui.CloseDialog());
    EXPECT_FALSE(mGui.CloseDialog());
    // Closing a HUD shifts the later ones down, so "PlayerSpeed" becomes HUD 0.
    EXPECT_TRUE(mGui.CloseDialog(name, 0));
    EXPECT_EQ(mGui.GetHUD(0), speed);
    mGui.CloseAll();
    EXPECT_EQ(mGui.GetDialogCount(), 0);
    EXPECT_EQ(mGui.GetHUDCount(), 0);
    // Runs the clock with nothing open, after everything has been closed at once.
    mDriver.Advance(0.1);

    LogCapture log;
    EXPECT_EQ(mGui.OpenDialog("nosuchdialog"), nullptr);
    EXPECT_TRUE(log.Contains(L"GuiSystem: could not open dialog nosuchdialog"));
    // An unknown HUD name gives null, the same as an unknown dialog.
    EXPECT_EQ(mGui.OpenHUD("nosuchhud", 0, 0, 0, 0.0f), nullptr);
}

TEST_F(GuiSystemTest, FadesAndAnimationsRunOnTheClock)
{
    // Moves the clock off zero first, so the fade has to be timed from the moment of opening.
    mDriver.Advance(1.0);
    // The empty third argument names no focus element.
    GuiDialog* box = mGui.OpenDialog("messagebox", true, "", 4);
    EXPECT_FLOAT_EQ(mGui.GetOpacity(box), 0.0f);
    mDriver.Advance(GuiSystem::kFadeSeconds / 2);
    // Half the fade time gives half opacity, so the fade is linear in time.
    EXPECT_NEAR(mGui.GetOpacity(box), 0.5f, 1e-5);
    mDriver.Advance(GuiSystem::kFadeSeconds);
    // Past the full fade time the opacity stays at 1 and the animation has ended.
    EXPECT_FLOAT_EQ(mGui.GetOpacity(box), 1.0f);
    EXPECT_FALSE(box->IsAnimating());

    EXPECT_TRUE(mGui.CloseDialog(box, 5));
    // The dialog stops counting as open at once, but it is still drawn while it fades out.
    EXPECT_FALSE(mGui.IsOpen(box));
    EXPECT_NEAR(mGui.GetOpacity(box), 1.0f, 1e-5); // still drawn while it fades out
    mDriver.Advance(GuiSystem::kFadeSeconds / 2);
    EXPECT_NEAR(mGui.GetOpacity(box), 0.5f, 1e-5);

    GuiDialog* credits = mGui.OpenDialog("credits", false, "", 3);
    credits->SetPosition(1, 0, 0.0f);
    const double start = mDriver.Time();
    EXPECT_TRUE(credits->IsAnimating());
    // The animator finishes exactly 20 seconds after it starts; at 19.9 it is still running.
    EXPECT_FALSE(credits->IsAnimatorDone(start + 19.9));
    EXPECT_TRUE(credits->IsAnimatorDone(start + 20.0));
    mDriver.Advance(10.0);
    // Half way: the dialog has moved up from below the screen by half of screen + its height.
    EXPECT_NEAR(credits->GetY(), 0.75f - (0.75f + 0.4f) / 2, 1e-5);
}

TEST_F(GuiSystemTest, PersistentTextsApplyToOpenDialogsAndToDialogsOpenedLater)
{
    // A translation set before the dialog exists is stored and applied when the dialog opens.
    EXPECT_TRUE(mGui.SetTranslation("messagebox_message", "message_hitkey"));
    GuiDialog* box = mGui.OpenDialog("messagebox", true);
    EXPECT_EQ(box->GetElementText("messagebox_message"), L"Press a key");
    // A literal string reaches an open dialog at once and is applied again when the dialog
    // reopens.
    mGui.SetString("messagebox_message", L"Server says no");
    EXPECT_EQ(box->GetElementText("messagebox_message"), L"Server says no");
    mGui.CloseDialog(box);
    box = mGui.OpenDialog("messagebox", true);
    EXPECT_EQ(box->GetElementText("messagebox_message"), L"Server says no");
    // A translation set later replaces the string, so a stale message never hides it.
    mGui.SetTranslation("messagebox_message", "message_other");
    mGui.CloseDialog(box);
    box = mGui.OpenDialog("messagebox", true);
    EXPECT_EQ(box->GetElementText("messagebox_message"), L"Something else");
    // ClearString finds nothing because the translation replaced the string; only ClearTranslation
    // removes the text, so the next open shows it empty.
    EXPECT_FALSE(mGui.ClearString("messagebox_message"));
    EXPECT_TRUE(mGui.ClearTranslation("messagebox_message"));
    mGui.CloseDialog(box);
    box = mGui.OpenDialog("messagebox", true);
    EXPECT_EQ(box->GetElementText("messagebox_message"), L"");
}

TEST_F(GuiSystemTest, ExpandsPlaceholdersWhenShownAndKeepsTheMarkupAsLineBreaks)
{
    GuiDialog* box = mGui.OpenDialog("messagebox");
    // The raw text is stored as given; placeholder expansion and line splitting happen only in the
    // lines that are shown.
    mGui.SetString("messagebox_message", L"Steer with [left]<br/><b>and</b>");
    GuiText* text = static_cast<GuiText*>(box->GetElementByID("messagebox_message"));
    EXPECT_EQ(text->GetText(), L"Steer with [left]<br/><b>and</b>");
    ASSERT_EQ(text->GetLineCount(), 2);
    // "[left]" is expanded by TestApplication and "<br/>" splits the line; other markup such as
    // <b> stays as literal text.
    EXPECT_EQ(text->GetLine(0), L"Steer with Left");
    EXPECT_EQ(text->GetLine(1), L"<b>and</b>");

    GuiDialog* credits = mGui.OpenDialog("credits");
    GuiText* lines = static_cast<GuiText*>(credits->GetElementByID("lines"));
    EXPECT_EQ(lines->GetLineCount(), 3);
    EXPECT_EQ(lines->GetPageHeight(), 3); // 0.1 high, lines of 0.025 x 1.25
    lines->SetFirstLine(7);
    // The first line is clamped to the last line index: with 3 lines, 7 becomes 2.
    EXPECT_EQ(lines->GetFirstLine(), 2);
}

TEST_F(GuiSystemTest, ClicksBubbleFromTheElementThroughTheDialogToTheState)
{
    GuiDialog* menu = mDriver.Open("mainmenu");
    EXPECT_TRUE(mDriver.Click(menu, "play"));
    // A click on a ghosted button still counts as handled by the driver, but no action is
    // recorded.
    EXPECT_TRUE(mDriver.Click(menu, "options")); // ghosted: no action
    EXPECT_TRUE(mDriver.Click(menu, "show"));
    EXPECT_TRUE(mDriver.Click(menu, "female"));
    EXPECT_TRUE(mDriver.MoveSlider(menu, "volume", 0.25f));
    // Actions arrive in click order, with the ghosted "options" left out.
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"play", "show", "female", "volume"}));
    EXPECT_TRUE(menu->IsChecked("show"));
    EXPECT_TRUE(menu->IsSelected("female"));
    EXPECT_FALSE(menu->IsSelected("male"));
    // Moving the pointer gives an approximate value, hence the tolerance.
    EXPECT_NEAR(menu->GetValue("volume"), 0.25f, 0.01f);

    // A modal box on top takes the pointer: the menu below gets nothing.
    mState.actions.clear();
    GuiDialog* box = mDriver.Open("messagebox", true);
    box->SetPosition(1, 1, 0.0f);
    // The menu sits under the modal box, so this click reaches nothing.
    mDriver.Click(menu, "play");
    EXPECT_TRUE(mState.actions.empty());
    mDriver.Click(box, "okay");
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"okay"}));
}

TEST_F(GuiSystemTest, ABoxTakesReturnAndEscapeAndADialogOpensWithTheFocusOnItsFirstElement)
{
    auto xml = ParseXml(R"(<gui>
      <dialog id="question" width="0.5" height="0.2" confirm="yes" cancel="no">
        <text id="message" width="0.5" height="0.05" text="menu_title"/>
        <input id="name" y="0.05" width="0.4" height="0.05"/>
        <button id="yes" y="0.1" width="0.2" height="0.05"/>
        <button id="no" x="0.25" y="0.1" width="0.2" height="0.05"/>
      </dialog>
      <dialog id="notice" width="0.5" height="0.2">
        <button id="first" y="0.1" width="0.2" height="0.05" ghosted="1"/>
        <button id="second" x="0.25" y="0.1" width="0.2" height="0.05"/>
      </dialog>
      <dialog id="words" width="0.5" height="0.2"><text id="only" width="0.5" height="0.05"/></dialog>
    </gui>)");
    // This description replaces the shared one for the rest of the test.
    ASSERT_TRUE(mGui.LoadXml(xml->RootElement()));
    // The first element that takes input, skipping texts and ghosted buttons; none in a dialog of
    // texts; a focus the opener names wins.
    GuiDialog* notice = mDriver.Open("notice");
    ASSERT_NE(notice->GetFokus(), nullptr);
    // The ghosted "first" is skipped, so focus starts on "second".
    EXPECT_EQ(notice->GetFokus()->GetID(), "second");
    mGui.CloseDialog(notice);
    EXPECT_EQ(mDriver.Open("words")->GetFokus(), nullptr);
    mGui.CloseDialog();
    // The third argument names the focus; "no" wins over the default first input.
    GuiDialog* named = mGui.OpenDialog("question", true, "no", 0);
    EXPECT_EQ(named->GetFokus()->GetID(), "no");
    mGui.CloseDialog(named);

    GuiDialog* question = mDriver.Open("question", true);
    ASSERT_NE(question->GetFokus(), nullptr);
    // The text "message" takes no input, so the input "name" gets the focus by default.
    EXPECT_EQ(question->GetFokus()->GetID(), "name");
    struct Case {
        const char* focus;
        int key;
        const char* action; // nullptr: the key is not the GUI's
    };
    // What the focus does not take goes to the dialog's buttons; a focused button takes Return itself.
    const Case cases[] = {
        {"name", Key::Return, "yes"}, {"name", Key::Escape, "no"}, {"no", Key::Return, "no"},
        {"yes", Key::Escape, "no"},   {"name", 'k', nullptr},
    };
    for (const Case& c : cases) {
        mState.actions.clear();
        // SetFokus reports whether the element can take focus; a failure stops the loop before
        // keys are sent.
        ASSERT_TRUE(question->SetFokus(c.focus));
        mDriver.Press(c.key);
        EXPECT_EQ(mState.actions, c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{})
            << c.focus << " " << c.key;
    }
    // A dialog that names no buttons leaves both keys alone, as does a ghosted button.
    mGui.CloseDialog(question);
    // "notice" names no confirm or cancel button, so Escape produces nothing.
    notice = mDriver.Open("notice", true);
    mState.actions.clear();
    mDriver.Press(Key::Escape);
    EXPECT_TRUE(mState.actions.empty());
    mGui.CloseDialog(notice);
    question = mDriver.Open("question", true);
    // Even though "question" names "no" as cancel, ghosting it leaves Escape without an action.
    question->SetGhosted("no", true);
    mDriver.Press(Key::Escape);
    EXPECT_TRUE(mState.actions.empty());
}

TEST_F(GuiSystemTest, SlidersKeepTheirValuesInTheRangeTheDescriptionGives)
{
    auto xml = ParseXml(R"(<gui><dialog id="ski" width="1" height="0.5">
        <slider id="grip" y="0.0" width="0.5" height="0.05" min="0" max="100" value="37"/>
        <slider id="volume" y="0.1" width="0.5" height="0.05"/>
        <slider id="speed" y="0.15" width="0.5" height="0.05" min="10" max="20"/>
        <slider id="tilt" y="0.2" width="0.5" height="0.05" min="-2" max="2"/>
        <slider id="upside" y="0.3" width="0.5" height="0.05" min="5" max="5"/>
        <slider id="past" y="0.4" width="0.5" height="0.05" max="10" value="11"/>
      </dialog></gui>)");
    LogCapture log;
    ASSERT_TRUE(mGui.LoadXml(xml->RootElement()));
    // An equal min and max is rejected with its values in the log.
    EXPECT_TRUE(log.Contains(L"slider 'upside': min 5 is not below max 5"));
    EXPECT_TRUE(log.Contains(L"element <slider> 'past' not loaded"));
    GuiDialog* ski = mDriver.Open("ski");
    ASSERT_NE(ski, nullptr);
    EXPECT_EQ(ski->GetElementByID("upside"), nullptr);
    EXPECT_EQ(ski->GetElementByID("past"), nullptr);
    EXPECT_FLOAT_EQ(ski->GetValue("grip"), 37.0f);
    EXPECT_FLOAT_EQ(ski->GetValue("tilt"), 0.0f); // the default value 0 lies in the range
    EXPECT_FLOAT_EQ(ski->GetValue("speed"), 10.0f); // 0 clamped into the range
    ski->SetValue("grip", 140.0f);
    EXPECT_FLOAT_EQ(ski->GetValue("grip"), 100.0f);
    ski->SetValue("grip", -3.0f);
    EXPECT_FLOAT_EQ(ski->GetValue("grip"), 0.0f);
    // NaN ends at 0 here, which is also grip's minimum.
    ski->SetValue("grip", std::nanf(""));
    EXPECT_FLOAT_EQ(ski->GetValue("grip"), 0.0f);
    // With no min or max the range tops at 1, so 1.5 clamps to 1.0.
    ski->SetValue("volume", 1.5f);
    EXPECT_FLOAT_EQ(ski->GetValue("volume"), 1.0f);

    // The pointer and the arrow keys move over the whole range.
    EXPECT_TRUE(mDriver.MoveSlider(ski, "grip", 0.25f));
    // The pointer at a quarter of the width gives 0 + 0.25 * 100 = 25.
    EXPECT_NEAR(ski->GetValue("grip"), 25.0f, 0.5f);
    EXPECT_TRUE(mDriver.MoveSlider(ski, "tilt", 0.75f));
    // For tilt, -2 + 0.75 * (2 - (-2)) = 1.
    EXPECT_NEAR(ski->GetValue("tilt"), 1.0f, 0.02f);
    ASSERT_TRUE(ski->SetFokus("grip"));
    ski->SetValue("grip", 50.0f);
    mDriver.Press(Key::Right);
    EXPECT_FLOAT_EQ(ski->GetValue("grip"), 55.0f);
    auto* grip = static_cast<GuiSlider*>(ski->GetElementByID("grip"));
    // A reversed range and an infinite bound are both refused, and the old range stays.
    EXPECT_FALSE(grip->SetRange(3, 1));
    EXPECT_FALSE(grip->SetRange(0, INFINITY));
    EXPECT_TRUE(grip->SetRange(0, 20));
    // The new range clamps the current value 55 down to its top, 20.
    EXPECT_FLOAT_EQ(grip->GetValue(), 20.0f);
    // Only pointer moves and the key press record actions; SetValue and SetRange never do.
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"grip", "tilt", "grip"}));
}

TEST_F(GuiSystemTest, HoldButtonsActOnPressAndRelease)
{
    GuiDialog* menu = mDriver.Open("mainmenu");
    float x = 0, y = 0;
    // Centre fills x and y with the middle of the named element in pointer coordinates.
    ASSERT_TRUE(mDriver.Centre(menu, "turn_left", x, y));
    std::vector<bool> pressed;
    // The pointer is moved onto the button before it is pressed, as a real mouse would be.
    mDriver.Pointer(x, y);
    mDriver.Button(x, y, true);
    pressed.push_back(menu->GetElementByID("turn_left")->IsPressed());
    mDriver.Button(x, y, false);
    pressed.push_back(menu->GetElementByID("turn_left")->IsPressed());
    // A hold button acts twice, once on press and once on release, and is pressed only in between.
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"turn_left", "turn_left"}));
    EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
}

TEST_F(GuiSystemTest, FocusAndTextEntryFollowTheFilterTheLimitAndTheMask)
{
    GuiDialog* menu = mDriver.Open("mainmenu");
    ASSERT_TRUE(menu->SetFokus("nickname"));
    EXPECT_TRUE(mDriver.Type(L"Jo \u00e9!_x.1234567"));
    // Blank and '!' are filtered out; the limit of 8 characters holds.
    EXPECT_EQ(menu->GetElementText("nickname"), L"Jo\u00e9_x.12");
    // Backspace removes the last character.
    mDriver.Press(Key::Backspace);
    EXPECT_EQ(menu->GetElementText("nickname"), L"Jo\u00e9_x.1");
    EXPECT_EQ(mState.actions.size(), 2u);

    mDriver.Press(Key::Tab);
    GuiInput* password = static_cast<GuiInput*>(menu->GetElementByID("password"));
    EXPECT_TRUE(password->HasFocus());
    EXPECT_FALSE(menu->GetElementByID("nickname")->HasFocus());
    // The second argument sends Tab with shift, which moves the focus back.
    mDriver.Press(Key::Tab, true);
    EXPECT_TRUE(menu->GetElementByID("nickname")->HasFocus());
    mDriver.Press(Key::Tab);
    mDriver.Type(L"s\u00e9cr3t <>");
    EXPECT_EQ(password->GetText(), L"s\u00e9cr3t <>");
    // The mask shows one '*' for each of the nine characters, including the blank and the angle
    // brackets.
    EXPECT_EQ(password->GetShownText(), L"*********");
    // Typed text is never expanded or interpreted.
    mDriver.Type(L"[left]<br/>");
    // Typed placeholder and break markup stay literal, so the text remains one line.
    EXPECT_EQ(password->GetLineCount(), 1);

    // Return on a focused button clicks it; the slider takes the arrow keys.
    mState.actions.clear();
    menu->SetFokus("play");
    mDriver.Press(Key::Return);
    menu->SetFokus("volume");
    mDriver.Press(Key::Right);
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"play", "volume"}));
    EXPECT_FLOAT_EQ(menu->GetValue("volume"), 0.55f);
    EXPECT_FALSE(menu->SetFokus("title")); // a text takes no focus
}

// An application dialog kind: answers the labels of its list items, builds them from a template
// when created, and keeps its "okay" to itself (it closes the dialog).
class ListDialog : public GuiDialog {
public:
    using GuiDialog::GuiDialog;
    // Builds the "profile_listitem" template twice. mCurrent is set before each Load so GetText
    // gives the item its label, and it is cleared afterwards so later lookups fall through to the
    // base.
    void Created() override
    {
        for (const char* item : {"first", "second"}) {
            mCurrent = item;
            // A template that fails to build is simply left out.
            GuiElement* built = GetSystem()->Load(GetSystem()->FindXML("profile_listitem", ""));
            if (built)
                AddChild(built);
        }
        mCurrent.clear();
    }
    std::wstring GetText(const String& id, const String& text) override
    {
        // Copies each narrow char into a wide char, which is enough for the plain item names used
        // here.
        if (id == "profile_id" && !mCurrent.empty())
            return std::wstring(mCurrent.begin(), mCurrent.end());
        return GuiDialog::GetText(id, text);
    }
    void NotifyElementAction(GuiElement* element) override
    {
        // "okay" closes this dialog and returns, so the action never reaches the mode state.
        if (element->HasID("okay")) {
            GetSystem()->CloseDialog(this);
            return;
        }
        GuiDialog::NotifyElementAction(element);
    }
    // Factory registered for <profilemenu>: it reads width and height, places the dialog at 0,0
    // and returns null when there is no id.
    static GuiElement* Make(GuiSystem* system, TiXmlElement* xml)
    {
        float width = 0, height = 0;
        xml->QueryFloatAttribute("width", &width);
        xml->QueryFloatAttribute("height", &height);
        return xml->Attribute("id") ? new ListDialog(system, xml->Attribute("id"), 0, 0, width, height) : nullptr;
    }

private:
    // Holds the name of the item being built; it is non-empty only during Created.
    std::string mCurrent;
};

TEST_F(GuiSystemTest, ApplicationDialogKindsBuildTemplatesAndKeepTheirActions)
{
    // Inserts the <profilemenu> dialog just before the closing </gui> of the shared description.
    auto xml = ParseXml(std::string(kGuiXml).replace(std::string(kGuiXml).find("</gui>"), 6,
        R"(<profilemenu id="profiles" width="0.5" height="0.5">
             <button id="okay" x="0.3" y="0.3" width="0.1" height="0.05"/>
             <button id="back" x="0.3" y="0.4" width="0.1" height="0.05"/>
           </profilemenu></gui>)"));
    // The factory must be registered before LoadXml, or the tag would be logged as unknown and
    // skipped.
    mGui.RegisterElementFactory("profilemenu", &ListDialog::Make);
    ASSERT_TRUE(mGui.LoadXml(xml->RootElement()));
    GuiDialog* profiles = mDriver.Open("profiles");
    ASSERT_NE(profiles, nullptr);
    // Four children: the two described buttons first, then the two built items, so index 3 is
    // "second".
    ASSERT_EQ(profiles->GetChildCount(), 4);
    GuiContainer* second = static_cast<GuiContainer*>(profiles->GetChild(3));
    EXPECT_EQ(static_cast<GuiText*>(second->GetElementByID("profile_id"))->GetText(), L"second");

    mDriver.Click(profiles, "back");
    EXPECT_EQ(mState.actions, (std::vector<std::string>{"back"}));
    mDriver.Click(profiles, "okay");
    // "okay" added no action; ListDialog closed the dialog instead.
    EXPECT_EQ(mState.actions.size(), 1u);
    EXPECT_FALSE(mGui.IsOpen(profiles));
    mDriver.Advance(0.1);
}

TEST_F(GuiSystemTest, ModelsShowAHandedOverSceneThroughItsNamedCamera)
{
    using namespace Du3;
    Pointer<Node> scene = new Node;
    Camera* camera = new Camera;
    camera->SetName("cam_guiShape2");
    scene->AttachChild(camera);
    Vector3Array* corners = new Vector3Array;
    corners->GetData() = {Vector3(-1, 0, 2), Vector3(3, 1, -4), Vector3(0, 5, 0)};
    IntArray* triangle = new IntArray;
    triangle->GetData() = {0, 1, 2};
    Pointer<Node> holder = new Node;
    holder->SetLocalTranslate(Vector3(10, 0, 0));
    holder->AttachChild(new TriMesh(corners, triangle));
    scene->AttachChild(holder);

    GuiDialog* menu = mGui.OpenDialog("mainmenu");
    GuiModel* model = static_cast<GuiModel*>(menu->GetElementByID("skier", GuiModel::TYPE));
    ASSERT_NE(model, nullptr);
    // The description names "cam_guiShape1", which this scene lacks, so the hand-over fails and
    // leaves no camera.
    EXPECT_FALSE(model->SetScene(scene)); // the description's camera "cam_guiShape1" is not there
    EXPECT_EQ(model->GetCamera(), nullptr);
    camera->SetLocalTranslate(Vector3(1, 2, 3));
    EXPECT_TRUE(model->SetScene(scene, "cam_guiShape2"));
    EXPECT_EQ(model->GetCamera(), camera);
    // The view is the camera's as it stood at the hand-over: the scene may turn under it later.
    ASSERT_NE(model->GetViewCamera(), nullptr);
    // The view camera copies the camera's state at hand-over.
    EXPECT_EQ(model->GetViewCamera()->GetLocation(), Vector3(1, 2, 3));
    scene->SetLocalTranslate(Vector3(0, 10, 0));
    model->Update(1.0);
    // Update moves the scene camera with its parent, while the view keeps its hand-over location.
    EXPECT_EQ(camera->GetLocation(), Vector3(1, 12, 3));
    EXPECT_EQ(model->GetViewCamera()->GetLocation(), Vector3(1, 2, 3));
    scene->SetLocalTranslate(Vector3(0, 0, 0));
    model->Update(2.5);
    EXPECT_EQ(model->GetTime(), 2.5);

    Vector3 min, max;
    ASSERT_TRUE(mGui.GetMinMax(scene, min, max));
    // World bounds include the holder's offset of 10 on x: corners x -1..3 become 9..13, y stays
    // 0..5 and z -4..2.
    EXPECT_EQ(min, Vector3(9, 0, -4));
    EXPECT_EQ(max, Vector3(13, 5, 2));
    Pointer<Node> empty = new Node;
    // An empty node has no bounds; the call returns false and leaves min and max untouched.
    EXPECT_FALSE(mGui.GetMinMax(empty, min, max));
    EXPECT_EQ(min, Vector3(9, 0, -4));
    model->SetScene(nullptr);
    EXPECT_EQ(model->GetScene(), nullptr);
}

TEST_F(GuiSystemTest, AModelWithoutCameraShowsTheRectangleItsOwnerHandsIt)
{
    auto xml = ParseXml(R"(<gui><hud id="radar" width="0.3" height="0.3"><model id="radar" width="0.3" height="0.3"/></hud></gui>)");
    ASSERT_TRUE(mGui.LoadXml(xml->RootElement()));
    GuiDialog* hud = mGui.OpenHUD("radar", 0, 0, 0, 0.0f);
    ASSERT_NE(hud, nullptr);
    auto* model = static_cast<GuiModel*>(hud->GetElementByID("radar", GuiModel::TYPE));
    ASSERT_NE(model, nullptr);
    // A <model> with no camera attribute has an empty camera name.
    EXPECT_TRUE(model->GetCameraName().IsEmpty());
    Du3::Pointer<Du3::Node> scene = new Du3::Node;
    EXPECT_TRUE(model->SetScene(scene));
    EXPECT_EQ(model->GetViewCamera(), nullptr); // nothing to draw through before a view is handed over
    // A zero-width rectangle and a NaN bound are both refused.
    EXPECT_FALSE(model->SetView(0, 0, 0, 1));
    EXPECT_FALSE(model->SetView(0, 1, NAN, 1));
    EXPECT_FALSE(model->HasView());
    // The clip checks below show the order: left -2, right 6, bottom 1, top 5.
    ASSERT_TRUE(model->SetView(-2, 6, 1, 5));
    Du3::Camera* view = model->GetViewCamera();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsPerspective());
    // The rectangle's corners land on the corners of clip space.
    float projection[16], viewMatrix[16];
    view->GetProjectionMatrix(projection);
    view->GetViewMatrix(viewMatrix);
    // Applies the column-major matrices (element 4*k+row), first view, then projection, then
    // divides by w.
    auto clip = [&](float x, float y, float z) {
        float eye[4], out[4];
        const float point[4] = {x, y, z, 1};
        for (int row = 0; row < 4; ++row) {
            eye[row] = 0;
            for (int k = 0; k < 4; ++k)
                eye[row] += viewMatrix[4 * k + row] * point[k];
        }
        for (int row = 0; row < 4; ++row) {
            out[row] = 0;
            for (int k = 0; k < 4; ++k)
                out[row] += projection[4 * k + row] * eye[k];
        }
        return Vector3(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    };
    EXPECT_EQ(clip(-2, 1, 0), Vector3(-1, -1, 0));
    EXPECT_EQ(clip(6, 5, 0), Vector3(1, 1, 0));
    // With a larger z nearer the viewer, +10 must map to a smaller clip depth than -10.
    EXPECT_LT(clip(2, 3, 10).z, clip(2, 3, -10).z); // nearer to the viewer at +z
}

TEST_F(GuiSystemTest, GraphicsAreHandedOutAsSceneObjectsThatCopy)
{
    using namespace Du3;
    Main::Initialize(); // the scene types' stream factories, for Object::Copy
    // "radar_player" has no graphic, so no scene object is made for it.
    EXPECT_EQ(mGui.GetElementSceneObject("radar_player"), nullptr);
    Pointer<Node> flag = mGui.GetElementSceneObject("flag_eu");
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->GetName(), "flag_eu");
    Pointer<Object> copy = flag->Copy();
    Node* node = DynamicCast<Node>(copy.Get());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetQuantity(), 1);
    TriMesh* quad = DynamicCast<TriMesh>(node->GetChild(0));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetTriangleQuantity(), 2);
    Vector3 min, max;
    ASSERT_TRUE(mGui.GetMinMax(node, min, max));
    EXPECT_EQ(min, Vector3(0, 0, 0));
    // The quad covers the full screen width 1 and the screen-space height 0.75.
    EXPECT_EQ(max, Vector3(1, 0.75f, 0)); // 800 x 600
    const FileImageDefinition* image =
        DynamicCast<FileImageDefinition>(quad->GetEffect()->GetTexture(0)->GetImageDefinition());
    ASSERT_NE(image, nullptr);
    // The texture comes from the same file that GetGraphicFile reported for "FLAG_EU".
    EXPECT_EQ(image->GetImageFileName(), "gui/flag_eu.png");
}

TEST_F(GuiSystemTest, NamesKeysOfEveryDevice)
{
    struct Case {
        int binding;
        const wchar_t* name;
        int rawKey;
        wchar_t character;
    } cases[] = {
        {80, L"Left", Key::Left, 0},   {4, L"A", 'a', L'a'},        {44, L"Space", Key::Space, L' '},
        {41, L"Escape", Key::Escape, 0}, {39, L"0", '0', L'0'},      {58, L"F1", 0, 0},
        {256 + 0, L"Mouse 1", -1, 0},  {512 + 3, L"Pad 1 Button 4", -1, 0}, {255, L"?", -1, 0},
    };
    for (const Case& c : cases) {
        // The cases show mouse bindings numbered from 256 and shown from "Mouse 1", pad buttons
        // from 512 shown from "Button 1", and an unknown binding named "?".
        EXPECT_EQ(mGui.ScanCodeToString(c.binding), c.name) << c.binding;
        // Bindings with no keyboard key give -1 here; F1 gives 0.
        EXPECT_EQ(mGui.ScanCodeToRawKey(c.binding), c.rawKey) << c.binding;
        EXPECT_EQ(mGui.ScanCodeToUnicode(c.binding), c.character) << c.binding;
    }
}

}
