/*
 * Tests of the menu's settings states: creating, deleting and choosing profiles, the sound
 * volumes, the player's styles and hues, weather and track choice, race start and key binding.
 * Each test drives the running game through MenuFixture's Start, Click and driver, then reads the
 * result back from the active profile and the open dialogs. Several tests rewrite the app config
 * or gui/gui.xml with regular expressions, or write ProfileConfig.xml, before Start, because the
 * game reads them when it starts. Key capture pushes SDL events straight into SDL's queue, and
 * they count only at the next run->Frame(). The race-start test swaps GameModeTable's makeLiveRace
 * for a recorder and puts the saved table back at its end.
 */
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsControl.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuOptionsProfiles.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/race/RaceMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/WideText.h"
#include "platform/foundation/math/Math.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiInput.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/gui/GuiContainer.h"
#include "tests/game/menu/MenuFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NarrowText.h"

#include <SDL.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

// The text of a message key as the string table has it.
std::wstring Translated(GameGui& gui, const char* key)
{
    // GetText fills the string by key, so a message box can be compared with whatever the string
    // table holds instead of a fixed sentence.
    std::wstring text;
    gui.GetText(text, key);
    return text;
}

// An SDL event of a key (by scan code) or a mouse button, as a player's hand makes it.
void PushKey(SDL_Scancode code, bool down)
{
    // Zero-initialised, so the fields left unset, such as the window and the repeat flag, are
    // zero.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    // The key code is derived from the scan code, so code that reads either field sees the same
    // key.
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    // The event waits in SDL's queue; the game sees it during the next run->Frame().
    SDL_PushEvent(&event);
}

// The button uses SDL's numbering; no position is set, so the event carries x and y of zero.
void PushMouseButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = Uint8(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

using SettingsStatesTest = MenuFixture;

// The first profile gets non-default values so that the new profile shows which settings it copies
// from it and which it starts fresh.
TEST_F(SettingsStatesTest, NewProfileNamesAreRefusedWhenEmptyTakenNotAsciiOrTooLong)
{
    Start();
    GameProfile& first = *run->GetGame().GetActiveProfile();
    first.SetNickname(L"Ada");
    first.SetPassword("aaaa", "bbbb");
    first.SetRegistered(true);
    first.SetEffectsVolume(0.3);
    first.SetKeyCarve(77);
    first.SetGender(0);
    Click("options");
    Click("profiles");
    ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsProfiles");
    StateMenuOptionsProfiles* state = menu->GetOptionsProfilesState();
    GameProfileConfig& profiles = *run->GetGame().GetProfileConfig();
    // Kept before the loop: the "taken" case types this id back, and every refused case checks
    // that it stays active.
    const String firstId = first.GetId();
    EXPECT_EQ(Narrow(state->GetDialog()->GetElementText("profilesmenu_active")), "Active profile: " + firstId.Std());

    struct Case {
        std::wstring name;
        const char* message; // null: accepted
    };
    // Refused are the empty name, the first profile's own id, a non-ASCII name and a 33-character
    // name; only "Anna" is taken.
    const Case cases[] = {
        {L"", "message_noemptyfields"},
        {EngineText::Utf8ToWide(firstId), "message_profileexists"},
        {L"Zo\u00eb", "message_bad_profilename"},
        {std::wstring(33, L'x'), "message_bad_profilename"},
        {L"Anna", nullptr},
    };
    // Every case opens its own name box through "add", so a refusal leaves no state behind for the
    // next one.
    for (const Case& c : cases) {
        Click("add");
        GuiDialog* box = state->GetSmallDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetName(), "profilenew");
        // The box takes the name at once: its input has the focus. A name too long to type is set.
        if (c.name.size() > 32)
            static_cast<GuiInput*>(box->GetElementByID("profile_name"))->SetText(c.name);
        else
            driver->Type(c.name);
        ClickInBox("okay");
        // A refusal opens a message box over the name box and leaves the profile list alone: still
        // one profile, the first one active.
        if (c.message) {
            GuiDialog* message = Gui().GetTopDialog();
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->GetName(), "messagebox") << c.message;
            EXPECT_EQ(message->GetElementText("messagebox_message"), Translated(Gui(), c.message));
            EXPECT_EQ(profiles.GetProfiles(), 1);
            EXPECT_EQ(profiles.GetActive(), firstId);
            // Only the message box closes here, which is why the top dialog is the name box again.
            ClickInBox("okay");
            // The name box stays open over the menu until it is cancelled.
            EXPECT_EQ(Gui().GetTopDialog(), box);
            // Cancelling closes the name box, so the next case's "add" opens a new one.
            ClickInBox("cancel");
            EXPECT_EQ(state->GetSmallDialog(), nullptr);
        }
    }
    // After the loop only "Anna" was accepted, so there are two profiles and the new one is
    // active.
    ASSERT_EQ(profiles.GetProfiles(), 2);
    EXPECT_EQ(profiles.GetActive(), "Anna");
    EXPECT_EQ(Gui().GetTopDialog(), state->GetDialog());
    EXPECT_EQ(Narrow(state->GetDialog()->GetElementText("profilesmenu_active")), "Active profile: Anna");
    GameProfile& anna = *run->GetGame().GetActiveProfile();
    // The account data (nickname, password, registration) starts empty, while the effects volume
    // 0.3 and the carve key 77 are carried over from the first profile.
    EXPECT_EQ(anna.GetNickname(), L"");
    String hash, legacy;
    anna.GetPassword(hash, legacy);
    EXPECT_TRUE(hash.IsEmpty() && legacy.IsEmpty());
    EXPECT_FALSE(anna.IsRegistered());
    EXPECT_DOUBLE_EQ(anna.GetEffectsVolume(), 0.3);
    EXPECT_EQ(anna.GetKeyCarve(), 77);
    // 1 is the profile's default gender, not the first profile's 0.
    EXPECT_EQ(anna.GetGender(), 1); // not copied
}

TEST_F(SettingsStatesTest, DeletingRemovesTheActiveProfileButNeverTheOnlyOne)
{
    // Two profiles with Bea active, so the first delete removes the active one.
    WriteFileBytes(installation.UserFile("ProfileConfig.xml"),
                   R"(<profiles active="Bea"><profile id="Ada"/><profile id="Bea"/></profiles>)");
    Start();
    Click("options");
    Click("profiles");
    StateMenuOptionsProfiles* state = menu->GetOptionsProfilesState();
    GameProfileConfig& profiles = *run->GetGame().GetProfileConfig();
    // Round 0 deletes Bea and leaves Ada active; round 1 asks the same question for Ada, the only
    // profile left, and afterwards there are still one profile and Ada active.
    for (int round = 0; round < 2; ++round) {
        GuiDialog* before = state->GetDialog();
        Click("delete");
        GuiDialog* box = Gui().GetTopDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetName(), "profiledelete");
        EXPECT_EQ(Narrow(box->GetElementText("profiledelete_title")),
                  "Delete the profile " + std::string(round == 0 ? "Bea" : "Ada"));
        ClickInBox("delete");
        EXPECT_FALSE(Gui().IsOpen(box));
        // The options dialog is rebuilt after each delete, so a pointer kept from before no longer
        // names it.
        EXPECT_NE(state->GetDialog(), before); // built anew
        EXPECT_EQ(profiles.GetProfiles(), 1);
        EXPECT_EQ(profiles.GetActive(), "Ada");
    }
    // Cancelling the question changes nothing either.
    Click("delete");
    // A cancelled question closes only the question box and returns to the profiles dialog.
    ClickInBox("cancel");
    EXPECT_EQ(Gui().GetTopDialog(), state->GetDialog());
    EXPECT_EQ(profiles.GetProfiles(), 1);
}

TEST_F(SettingsStatesTest, ChoosingAProfileOrAPageOfTheList)
{
    // Eight profiles, P0 to P7, so the list needs two pages.
    WriteProfiles(8, 0);
    Start();
    Click("options");
    Click("profiles");
    StateMenuOptionsProfiles* state = menu->GetOptionsProfilesState();
    auto items = [&] {
        auto* list = static_cast<GuiContainer*>(state->GetDialog()->GetElementByID("list", GuiContainer::TYPE));
        std::vector<std::string> names;
        for (int i = 0; list && i < list->GetChildCount(); ++i)
            names.push_back(Narrow(static_cast<GuiText*>(list->GetChild(i))->GetText()));
        return names;
    };
    // A page holds six names, so page 0 shows P0 to P5 and page 1 holds the remaining two.
    EXPECT_EQ(items().size(), 6u);
    Click("page_down");
    EXPECT_EQ(items(), (std::vector<std::string>{"P6", "P7"}));
    // A profile's button makes it active and names it in the dialog.
    auto* list = static_cast<GuiContainer*>(state->GetDialog()->GetElementByID("list", GuiContainer::TYPE));
    // On the second page, child 1 is P7.
    const GuiRect rect = list->GetChild(1)->GetScreenRect();
    // Screen rects use fractions of the screen width on both axes, so on an 800-wide screen a
    // centre of (0.5, 0.1) becomes the pointer (400, 80).
    const float scale = float(Gui().GetScreenWidth());
    // The pointer moves first and then presses and releases at the same spot, like a hand; the
    // frame after them lets the GUI handle the click.
    driver->Pointer((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale);
    driver->Button((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale, true);
    driver->Button((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale, false);
    run->Frame();
    EXPECT_EQ(run->GetGame().GetProfileConfig()->GetActive(), "P7");
    EXPECT_EQ(Narrow(state->GetDialog()->GetElementText("active")), "Active profile: P7");
    EXPECT_EQ(Narrow(state->GetDialog()->GetElementText("profilesmenu_active")), "Active profile: P7");
    // The new active profile starts its list on page 0; P0 kept its page.
    EXPECT_EQ(run->GetGame().GetActiveProfile()->GetStart(), 0);
    // The list is back on the first page, so page up stays there and still shows six names.
    Click("page_up");
    EXPECT_EQ(items().size(), 6u);
}

// A button clicks at the profile's interface volume as it is now, and the menu music plays at
// half the profile's music volume: after the sound options' sliders move and after another
// profile becomes active.
TEST_F(SettingsStatesTest, TheClickAndTheMenuMusicFollowTheActiveProfilesVolumes)
{
    // Two profiles, P0 active and P1.
    WriteProfiles(2, 0);
    Start();
    Game& game = run->GetGame();
    GameProfile* second = game.GetProfileConfig()->GetGameProfile("P1");
    ASSERT_NE(second, nullptr);
    // P1's volumes are set before it is chosen, so the later checks show the players taking them
    // over when it becomes active.
    second->SetInterfaceVolume(0.7);
    second->SetMusicVolume(0.6);
    SoundPlayer* click = game.GetClickPlayer();
    SoundPlayer* music = menu->GetMusicPlayer();
    ASSERT_NE(click, nullptr);
    ASSERT_NE(music, nullptr);

    Click("options");
    Click("sound");
    auto* state = dynamic_cast<StateMenuMode*>(menu->GetState());
    ASSERT_NE(state, nullptr);
    // The slider's position only approximates the stored value, hence the 0.02 tolerance below.
    ASSERT_TRUE(driver->MoveSlider(state->GetDialog(), "interface", 0.3f));
    ASSERT_TRUE(driver->MoveSlider(state->GetDialog(), "music", 0.2f));
    const GameProfile& first = *game.GetActiveProfile();
    EXPECT_NEAR(first.GetInterfaceVolume(), 0.3, 0.02);
    // The music plays at half the music volume and follows the slider at once.
    EXPECT_FLOAT_EQ(music->GetVolume(), float(first.GetMusicVolume() * 0.5));
    Click("back");
    // The click player takes the interface volume by the time the menu is back on the options
    // page.
    EXPECT_FLOAT_EQ(click->GetVolume(), float(first.GetInterfaceVolume()));

    // P1 chosen from the list of profiles.
    Click("profiles");
    auto* list = static_cast<GuiContainer*>(menu->GetOptionsProfilesState()->GetDialog()->GetElementByID("list", GuiContainer::TYPE));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildCount(), 2);
    const GuiRect rect = list->GetChild(1)->GetScreenRect();
    const float scale = float(Gui().GetScreenWidth());
    driver->Pointer((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale);
    driver->Button((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale, true);
    driver->Button((rect.x + rect.width / 2) * scale, (rect.y + rect.height / 2) * scale, false);
    run->Frame();
    ASSERT_EQ(game.GetProfileConfig()->GetActive(), "P1");
    // P1's music volume 0.6 halved gives 0.3.
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.3f);
    Click("back");
    // P1's interface volume 0.7, applied after leaving the profiles page.
    EXPECT_FLOAT_EQ(click->GetVolume(), 0.7f);
}

TEST_F(SettingsStatesTest, StylesClampAndWrapOverTheOutfitsChoices)
{
    struct Case {
        const char* dressName; // the outfit: 2 numbered dresses, and the named one unless empty
        int stored;
        int shown;
        const char* button; // then one step
        int after;
    };
    // With the named dress the choices are 0, 1 and 2: the default -1 and the stored 3 both show
    // 2, and a step below 0 wraps to 2. Without it there are only 0 and 1, so -1 shows 1 and a
    // step up wraps to 0.
    const Case cases[] = {
        {"suit", -1, 2, "suit_more", 0}, // the profile's default shows the last choice
        {"suit", 3, 2, "suit_less", 1},  // past the choices as well
        {"suit", 0, 0, "suit_less", 2},  // wraps below the first
        {"suit", 1, 1, "suit_more", 2},  // the named dress is a choice of its own
        {"", -1, 1, "suit_more", 0},     // without a named dress two choices
        {"", 1, 1, "suit_more", 0},
    };
    for (const Case& c : cases) {
        // Replacing the outfit's dressName in the default config, with an empty name for the cases
        // without a named dress.
        std::string config = GameInstallation::DefaultAppConfig();
        config = std::regex_replace(config, std::regex("dressName=\"suit\""), std::string("dressName=\"") + c.dressName + "\"");
        installation.SetAppConfig(config);
        Start();
        // Set after Start, once the profile exists, and before the player page reads it.
        run->GetGame().GetActiveProfile()->SetSuitStyle(c.stored);
        // Seven is past the skis' three choices and is shown as the last one, 2.
        run->GetGame().GetActiveProfile()->SetSkiStyle(7);
        Click("options");
        Click("player");
        StateMenuOptionsPlayer* player = menu->GetOptionsPlayerState();
        EXPECT_EQ(player->GetLook().suitStyle, c.shown) << c.dressName << " " << c.stored;
        EXPECT_EQ(player->GetLook().skiStyle, 2) << c.dressName; // skis: 2 numbered and a named one
        Click(c.button);
        EXPECT_EQ(player->GetLook().suitStyle, c.after) << c.dressName << " " << c.stored;
        // The step is written to the profile as well as shown.
        EXPECT_EQ(run->GetGame().GetActiveProfile()->GetSuitStyle(), c.after);
        // Ends this game, so the next case's Start reads its own config.
        run.reset();
    }
}

TEST_F(SettingsStatesTest, ThePlayerOptionsWriteGenderAndHuesAndHideEditWithoutAccountChanges)
{
    for (bool canChange : {true, false}) {
        // Each round starts from a fresh profile (the game saved the last one's at its end).
        std::filesystem::remove(installation.UserFile("ProfileConfig.xml"));
        std::string config = GameInstallation::DefaultAppConfig();
        if (!canChange)
            config = std::regex_replace(config, std::regex("changeuserdata=\"1\""), "changeuserdata=\"0\"");
        installation.SetAppConfig(config);
        Start("-developer");
        GameProfile& profile = *run->GetGame().GetActiveProfile();
        // The suit hue slider maps 0 to 2π onto 0 to 1, so a hue of π shows as 0.5.
        profile.SetSuitHue(float(Math::PI));
        Click("options");
        Click("player");
        GuiDialog* dialog = menu->GetOptionsPlayerState()->GetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetElementByID("edit")->IsInvisible(), !canChange);
        // The profile's default gender is 1.
        EXPECT_TRUE(dialog->IsSelected("female"));
        EXPECT_NEAR(dialog->GetValue("suit"), 0.5f, 1e-6f);
        // These buttons show no text of their own.
        for (const char* id : {"suit_more", "suit_less", "ski_more", "ski_less", "turn_left", "turn_right"})
            EXPECT_EQ(dialog->GetElementText(id), L"") << id;
        Click("male");
        EXPECT_EQ(profile.GetGender(), 0);
        // A detail slider at 0.25 gives a hue of 0.25 × 2π = π/2.
        ASSERT_TRUE(driver->MoveSlider(dialog, "detail", 0.25f));
        run->Frame();
        EXPECT_NEAR(profile.GetDetailHue(), Math::HALF_PI, 0.02);
        if (canChange) {
            Click("edit");
            EXPECT_STREQ(StateName(), "Du3.StateMenuEditData");
        }
        run.reset();
    }
}

TEST_F(SettingsStatesTest, WeatherButtonsAndWeathersBothWays)
{
    Start();
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    // Stored weather 4 selects weather1, 2 selects weather2, and 3 as well as the unknown 7 select
    // weather0.
    const std::pair<int, const char*> stored[] = {{4, "weather1"}, {2, "weather2"}, {3, "weather0"}, {7, "weather0"}};
    for (const auto& [weather, button] : stored) {
        profile.SetSelectedWeather(weather);
        // The state is entered again after each stored value, and the frame lets its dialog show
        // the new one.
        menu->SetState(menu->GetTrackSelectionState());
        run->Frame();
        GuiDialog* dialog = menu->GetTrackSelectionState()->GetDialog();
        for (const char* id : {"weather0", "weather1", "weather2"}) {
            EXPECT_EQ(dialog->IsSelected(id), std::string(id) == button) << weather << " " << id;
            EXPECT_EQ(dialog->GetElementText(id), L"");
        }
    }
    // Clicking writes back the numbers the stored values were read from: weather0 → 3, weather1 →
    // 4, weather2 → 2.
    const std::pair<const char*, int> clicked[] = {{"weather0", 3}, {"weather1", 4}, {"weather2", 2}};
    for (const auto& [button, weather] : clicked) {
        Click(button);
        EXPECT_EQ(profile.GetSelectedWeather(), weather) << button;
    }
}

// The track selection over five track buttons, with the configured tracks 3 ("demo", whose scene
// exists unless told otherwise) and 5 ("gone", without a scene).
class TrackSelectionTest : public MenuFixture {
protected:
    // Must run before Start, since the config and gui.xml are read when the game starts.
    void Prepare(bool demoScene)
    {
        std::string config = GameInstallation::DefaultAppConfig();
        // Appends track 5, "gone", whose scene is never written, after the configured tracks.
        config = std::regex_replace(config, std::regex("</tracks>"),
                                    R"(<track id="5" name="gone" startposition="0"><checkpoints><checkpoint id="1" position="10"/></checkpoints></track></tracks>)");
        installation.SetAppConfig(config);
        std::string description = GameInstallation::TreeFile("gui/gui.xml");
        std::string buttons;
        // Buttons track1 to track4 go right after track0, each 0.045 lower; k = 1 puts track1 at y
        // = 0.115.
        for (int k = 1; k < 5; ++k)
            buttons += "<radio id=\"track" + std::to_string(k) + "\" x=\"0.02\" y=\"" + std::to_string(0.07 + 0.045 * k) +
                       "\" width=\"0.27\" height=\"0.04\" group=\"track\"/>";
        description = std::regex_replace(description, std::regex("(<radio id=\"track0\"[^>]*/>)"), "$1" + buttons);
        installation.Write("gui/gui.xml", description);
        // Writing the demo's scene file is what makes track 0 available.
        if (demoScene)
            installation.Write("scene/demo/demo.wmof", "scene");
    }
    // The stored track is set before entering the state, so the state reads it when it builds its
    // dialog during the frame.
    void Enter(int storedTrack)
    {
        run->GetGame().GetActiveProfile()->SetSelectedTrack(storedTrack);
        menu->SetState(menu->GetTrackSelectionState());
        run->Frame();
    }
    GuiDialog* Dialog() const { return menu->GetTrackSelectionState()->GetDialog(); }
    // The indexes of the selected track buttons among the five; a correct state has at most one.
    std::vector<int> Selected() const
    {
        std::vector<int> selected;
        for (int k = 0; k < 5; ++k)
            if (Dialog()->IsSelected(String("track" + std::to_string(k))))
                selected.push_back(k);
        return selected;
    }
};

TEST_F(TrackSelectionTest, UnavailableTracksAreGhostedAndNeverChosen)
{
    Prepare(true);
    Start();
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    struct Case {
        int stored;
        int chosen;
    };
    // Stored: the demo, the track without a scene, an index beyond the list, a negative one.
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {-2, 0}};
    for (const Case& c : cases) {
        Enter(c.stored);
        EXPECT_EQ(profile.GetSelectedTrack(), c.chosen) << c.stored;
        EXPECT_EQ(Selected(), std::vector<int>{c.chosen}) << c.stored;
        EXPECT_FALSE(Dialog()->GetElementByID("track0")->IsGhosted());
        EXPECT_TRUE(Dialog()->GetElementByID("track1")->IsGhosted());
        EXPECT_FALSE(Dialog()->GetElementByID("track2")->IsGhosted()); // no track: not ghosted, not chosen
        EXPECT_FALSE(Dialog()->GetElementByID("race")->IsGhosted());
        ASSERT_NE(Dialog()->GetFokus(), nullptr);
        EXPECT_EQ(Dialog()->GetFokus()->GetID(), "race");
    }
    // A button without a track re-selects the stored one and says why.
    Click("track3");
    EXPECT_EQ(profile.GetSelectedTrack(), 0);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    GuiDialog* message = Gui().GetTopDialog();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetName(), "messagebox");
    EXPECT_EQ(message->GetElementText("messagebox_message"), Translated(Gui(), "message_track_unavailable"));
    ClickInBox("okay");
    EXPECT_EQ(Gui().GetTopDialog(), Dialog());
    // The ghosted one cannot be clicked; the available one is taken.
    Click("track1");
    EXPECT_EQ(profile.GetSelectedTrack(), 0);
    Click("track0");
    EXPECT_EQ(profile.GetSelectedTrack(), 0);
}

TEST_F(TrackSelectionTest, WithoutAnyAvailableTrackTheRaceIsGhosted)
{
    // Without the demo's scene neither configured track is available.
    Prepare(false);
    Start();
    Enter(1);
    EXPECT_TRUE(Dialog()->GetElementByID("race")->IsGhosted());
    EXPECT_TRUE(Dialog()->GetElementByID("track0")->IsGhosted());
    EXPECT_TRUE(Selected().empty());
    // With nothing to choose, the stored track 1 stays as it was.
    EXPECT_EQ(run->GetGame().GetActiveProfile()->GetSelectedTrack(), 1);
}

// Records the race starts the track selection asks for; opens a race or none.
struct StartRecord {
    // The arguments of one makeLiveRace call, in its order.
    int tournament, track, weather, kind;
};
// Shared with RecordRace; each case clears it before clicking.
std::vector<StartRecord> gStarts;
// Whether RecordRace returns a race or nullptr.
bool gOpenRace = true;

// Its empty EnterStartState lets the test start the mode without the real race's start.
class RecordedRace : public RaceMode {
public:
    void EnterStartState() override {}
};

// Has makeLiveRace's signature and records every call before returning a new race or nullptr.
RaceMode* RecordRace(int tournament, int track, int weather, int kind)
{
    gStarts.push_back({tournament, track, weather, kind});
    return gOpenRace ? new RecordedRace : nullptr;
}

TEST_F(TrackSelectionTest, TheRaceStartsByTheMenusRaceKind)
{
    // The table is global, so its saved copy goes back at the end.
    GameModeTable saved = GameModeTable::Get();
    GameModeTable::Get().makeLiveRace = &RecordRace;
    Prepare(true);
    struct Case {
        int kind;
        bool opens;
        int starts; // recorded
        bool menuLeft;
    };
    // Kinds 0 and 1 start a race and leave the menu; kind 2 starts none; and a start with no race
    // opened leaves the menu where it was.
    const Case cases[] = {{0, true, 1, true}, {1, true, 1, true}, {2, true, 0, false}, {0, false, 1, false}};
    for (const Case& c : cases) {
        gStarts.clear();
        gOpenRace = c.opens;
        Start();
        run->GetGame().GetActiveProfile()->SetSelectedWeather(2);
        menu->SetRaceKind(c.kind);
        Enter(0);
        // Made before the click, so it catches the line the failed start writes.
        LogCapture log;
        Click("race");
        ASSERT_EQ(static_cast<int>(gStarts.size()), c.starts) << c.kind;
        if (c.starts) {
            EXPECT_EQ(gStarts[0].tournament, 0);
            // Button track0 stands for the demo, the configured track 3.
            EXPECT_EQ(gStarts[0].track, 3);
            EXPECT_EQ(gStarts[0].weather, 2);
            EXPECT_EQ(gStarts[0].kind, c.kind);
        }
        EXPECT_EQ(run->CurrentMode() != menu, c.menuLeft) << c.kind;
        if (!c.menuLeft) {
            // The menu stays with its background advert open again.
            EXPECT_STREQ(StateName(), "Du3.StateMenuTrackSelection");
            EXPECT_NE(menu->GetBackgroundAdvert(), nullptr);
            EXPECT_TRUE(log.Contains(L"track selection: no race opened"));
        } else {
            // The track selection's HUD is gone once the race has taken over.
            EXPECT_EQ(menu->GetTrackSelectionState()->GetHud(), nullptr);
        }
        run.reset();
    }
    GameModeTable::Get() = saved;
}

// The key bindings: keys held by SDL's events in the input system, as a player's hand holds them.
class KeyCaptureTest : public MenuFixture {
protected:
    // Leaves the test on the control page, with state pointing at it.
    void Enter()
    {
        Start();
        Click("options");
        Click("control");
        ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsControl");
        state = menu->GetOptionsControlState();
    }
    // Clicks the key button with the pointer; the box opens.
    void StartCapture(const char* button)
    {
        Click(button);
        ASSERT_NE(state->GetMonolog(), nullptr) << button;
    }
    std::wstring KeyText(const char* id) const { return state->GetDialog()->GetElementText(id); }

    // Set by Enter; null until then.
    StateMenuOptionsControl* state = nullptr;
};

TEST_F(KeyCaptureTest, TheFirstKeyHeldOnTheLowestDeviceIsBound)
{
    Enter();
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    const int carve = profile.GetKeyCarve();
    struct Case {
        const char* name;
        std::vector<SDL_Scancode> keys;
        std::vector<int> mouse;
        int binding; // -1: the old binding stays
        bool tapped = false; // pressed and released again before the frame
    };
    // A key binds as its scan code and mouse button n as n - 1 + 256, so button 3 gives 2 + 256.
    // Among held keys the lowest scan code wins, the keyboard beats the mouse, and escape keeps
    // the old binding.
    const Case cases[] = {
        {"one key", {SDL_SCANCODE_K}, {}, SDL_SCANCODE_K},
        {"mouse button 3", {}, {3}, 2 + 256},
        {"keyboard before mouse", {SDL_SCANCODE_M}, {1}, SDL_SCANCODE_M},
        {"lowest code", {SDL_SCANCODE_Z, SDL_SCANCODE_B}, {}, SDL_SCANCODE_B},
        {"escape", {SDL_SCANCODE_ESCAPE}, {}, -1},
        {"a tap shorter than a frame", {SDL_SCANCODE_T}, {}, SDL_SCANCODE_T, true},
        {"a click shorter than a frame", {}, {2}, 1 + 256, true},
        {"escape tapped", {SDL_SCANCODE_ESCAPE}, {}, -1, true},
        {"lowest code", {SDL_SCANCODE_Z, SDL_SCANCODE_B}, {}, SDL_SCANCODE_B},
    };
    // Carried across the cases, because escape leaves whatever the case before bound.
    int expected = carve;
    for (const Case& c : cases) {
        StartCapture("key_carve");
        // The box counts only keys pressed after this frame.
        run->Frame(); // nothing held: keys count from now on
        for (SDL_Scancode key : c.keys)
            PushKey(key, true);
        for (int button : c.mouse)
            PushMouseButton(button, true);
        // Only the tapped cases release within the same frame, so the capture must see a press
        // that no longer lasts.
        for (SDL_Scancode key : c.keys)
            if (c.tapped)
                PushKey(key, false);
        for (int button : c.mouse)
            if (c.tapped)
                PushMouseButton(button, false);
        run->Frame();
        EXPECT_EQ(state->GetMonolog(), nullptr) << c.name;
        if (c.binding >= 0)
            expected = c.binding;
        EXPECT_EQ(profile.GetKeyCarve(), expected) << c.name;
        // Slot 5 holds the carve key.
        EXPECT_EQ(state->GetBinding(5), expected) << c.name;
        EXPECT_EQ(KeyText("key_carve"), Gui().ScanCodeToString(expected)) << c.name;
        // Everything is released and a frame runs, so the next case starts with nothing held.
        for (SDL_Scancode key : c.keys)
            PushKey(key, false);
        for (int button : c.mouse)
            PushMouseButton(button, false);
        run->Frame();
    }
    // The last case bound B.
    EXPECT_EQ(Narrow(KeyText("key_carve")), "B");
    // Nothing held: the box waits.
    StartCapture("key_jump");
    // With nothing pressed, five frames leave the box open and the jump key at its default.
    for (int i = 0; i < 5; ++i)
        run->Frame();
    EXPECT_NE(state->GetMonolog(), nullptr);
    EXPECT_EQ(profile.GetKeyJump(), GameProfile::DefaultKeyJump());
}

TEST_F(KeyCaptureTest, TheReturnKeyThatClickedTheButtonIsNotBound)
{
    Enter();
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    ASSERT_TRUE(state->GetDialog()->SetFokus("key_left"));
    // Return on the focused key button opens the capture box in the same frame.
    PushKey(SDL_SCANCODE_RETURN, true);
    run->Frame();
    ASSERT_NE(state->GetMonolog(), nullptr);
    // The Return that opened the box is still held, yet it is not taken as the new key.
    for (int i = 0; i < 3; ++i)
        run->Frame();
    EXPECT_NE(state->GetMonolog(), nullptr);
    EXPECT_EQ(profile.GetKeyLeft(), GameProfile::DefaultKeyLeft());
    // Once Return is released, the next key pressed, J, is bound.
    PushKey(SDL_SCANCODE_RETURN, false);
    run->Frame();
    PushKey(SDL_SCANCODE_J, true);
    run->Frame();
    EXPECT_EQ(state->GetMonolog(), nullptr);
    EXPECT_EQ(profile.GetKeyLeft(), SDL_SCANCODE_J);
    PushKey(SDL_SCANCODE_J, false);
    run->Frame();
}

TEST_F(KeyCaptureTest, LeavingTheStateEndsTheCapture)
{
    Enter();
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    StartCapture("key_accel");
    GuiDialog* box = state->GetMonolog();
    // Leaving for the options state closes the capture box.
    menu->SetState(menu->GetOptionsState());
    run->Frame();
    EXPECT_FALSE(Gui().IsOpen(box));
    EXPECT_EQ(state->GetMonolog(), nullptr);
    // A key pressed after leaving changes no binding.
    PushKey(SDL_SCANCODE_Q, true);
    run->Frame();
    PushKey(SDL_SCANCODE_Q, false);
    run->Frame();
    EXPECT_EQ(profile.GetKeyAccel(), GameProfile::DefaultKeyAccel());
}

TEST_F(KeyCaptureTest, EveryKeyShowsItsBindingAndResetPutsTheDefaultsBack)
{
    std::string description = GameInstallation::TreeFile("gui/gui.xml");
    // Two text elements for gear keys, placed after key_prevtrack; their own texts are what the
    // check below expects.
    description = std::regex_replace(description, std::regex("(<button id=\"key_prevtrack\"[^>]*/>)"),
                                     "$1<text id=\"key_gearup\" width=\"0.1\" height=\"0.04\" text=\"Page Up\"/>"
                                     "<text id=\"key_geardown\" width=\"0.1\" height=\"0.04\" text=\"Page Down\"/>");
    installation.Write("gui/gui.xml", description);
    // Scan codes 4 to 11 are SDL's A to H; the -5 for prev shows as "?".
    WriteFileBytes(installation.UserFile("ProfileConfig.xml"),
                   R"(<profiles active="P"><profile id="P"><keyboard left="4" right="5" accel="6" break="7" jump="8" carve="9" camera="10" next="11" prev="-5"/></profile></profiles>)");
    Enter();
    const std::pair<const char*, const char*> shown[] = {
        {"key_left", "A"}, {"key_right", "B"}, {"key_accel", "C"}, {"key_break", "D"},     {"key_jump", "E"},
        {"key_carve", "F"}, {"key_camera", "G"}, {"key_nexttrack", "H"}, {"key_prevtrack", "?"},
        {"key_gearup", "Page Up"}, {"key_geardown", "Page Down"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Narrow(KeyText(id)), text) << id;
    // Reset puts every key back to its default, and the dialog shows it, with V for prev.
    Click("reset");
    GameProfile& profile = *run->GetGame().GetActiveProfile();
    EXPECT_EQ(profile.GetKeyLeft(), GameProfile::DefaultKeyLeft());
    EXPECT_EQ(profile.GetKeyPrev(), KroSystem::CharToScanCode('v'));
    EXPECT_EQ(KeyText("key_prevtrack"), L"V");
    EXPECT_EQ(KeyText("key_left"), Gui().ScanCodeToString(GameProfile::DefaultKeyLeft()));
    EXPECT_STREQ(StateName(), "Du3.StateMenuOptionsControl");
}

} // namespace
