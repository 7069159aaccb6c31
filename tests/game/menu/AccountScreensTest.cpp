// What the login and the update check show, drawn offscreen.
#include "platform/gui/GuiInput.h"
#include "tests/game/menu/OnlineMenuFixture.h"
#include "tests/platform/render/GlTestScene.h"

#include <cstdlib>
#include <fstream>

namespace {

// GUI rectangles are scaled by this one width on both axes, so x and y alike are read as fractions
// of the frame's width.
constexpr int kWidth = GameInstallation::kWidth;

class AccountScreensTest : public OnlineMenuTest {
protected:
    // Runs past the dialogs' fade and keeps the frame where SKIRACE_FRAME_DIR points (for a person
    // to look at); answers the frame.
    const std::vector<unsigned char>& Settle(const char* name)
    {
        // The longer step carries the dialog through its fade; the plain frame after it is the one
        // that gets saved and read back.
        run->Frame(0.3);
        run->Frame();
        // getenv gives null when the variable is unset, so by default nothing is written and only
        // the pixels are answered.
        if (const char* folder = std::getenv("SKIRACE_FRAME_DIR"))
            run->SaveFrame(std::string(folder) + "/" + name);
        return run->ReadFrame();
    }
    // The pixel rectangle of an element of the top dialog.
    struct Box {
        // Pixel edges of an element; Dark scans only from one past x0 and y0 to two before x1 and
        // y1.
        int x0, y0, x1, y1;
    };
    Box Rect(const char* id)
    {
        // A missing element fails the expectation with its id and falls back to GuiRect{}, so the
        // test goes on instead of dereferencing null.
        GuiElement* element = run->GetGame().GetGui()->GetTopDialog()->GetElementByID(id);
        EXPECT_NE(element, nullptr) << id;
        const GuiRect rect = element ? element->GetScreenRect() : GuiRect{};
        // int() truncates: an element at x 0.25 with width 0.5 spans from a quarter to three
        // quarters of kWidth, fractions dropped.
        return {int(rect.x * kWidth), int(rect.y * kWidth), int((rect.x + rect.width) * kWidth),
                int((rect.y + rect.height) * kWidth)};
    }
    // Pixels inside the rectangle (one pixel in from its edge) darker than the threshold.
    static int Dark(const std::vector<unsigned char>& frame, Box box, int threshold = 100)
    {
        int count = 0;
        // Only the red channel is compared, and the rim pixel on each side is left out: a box from
        // x 10 to 20 checks columns 11 to 18.
        for (int y = box.y0 + 1; y < box.y1 - 1; ++y)
            for (int x = box.x0 + 1; x < box.x1 - 1; ++x)
                count += PixelAt(frame, kWidth, x, y).r < threshold;
        return count;
    }
};

TEST_F(AccountScreensTest, TheLoginShowsTheNicknameAndMasksThePassword)
{
    upToDate = true;
    Start("", false);
    Play("qualify");
    ASSERT_EQ(TopDialog(), "login");
    // The keys land in the focused input, which is the password field: its shown text becomes
    // three stars.
    driver->Type(L"abc");
    const std::vector<unsigned char>& frame = Settle("login.png");
    // The two inputs are white fields with dark text in them: the nickname and three stars.
    const Box nickname = Rect("nickname"), password = Rect("password");
    // A pixel three in from the right edge and two down lies near the field's top right corner,
    // where the text does not reach, and must be white within 3.
    EXPECT_TRUE(Near(PixelAt(frame, kWidth, nickname.x1 - 3, nickname.y0 + 2), {255, 255, 255, 255}, 3));
    EXPECT_TRUE(Near(PixelAt(frame, kWidth, password.x1 - 3, password.y0 + 2), {255, 255, 255, 255}, 3));
    EXPECT_GT(Dark(frame, nickname), 10);
    // The bar is lower for the password because three stars darken fewer pixels than a typed name.
    EXPECT_GT(Dark(frame, password), 3);
    auto* input = static_cast<GuiInput*>(run->GetGame().GetGui()->GetTopDialog()->GetElementByID("password"));
    EXPECT_EQ(input->GetShownText(), L"***");
    // The labels and the three buttons carry text.
    for (const char* id : {"nickname_label", "password_label", "okay", "register", "back"})
        EXPECT_GT(Dark(frame, Rect(id)), 10) << id;
}

TEST_F(AccountScreensTest, TheUpdateCheckShowsItsBoxThenOffersTheUpdater)
{
    std::filesystem::copy_file(UPDATER_CHECK_STAND_IN, installation.Folder() / "updater.exe");
    // With the verdict "hang" the check does not finish, so its box with the cancel button stays
    // up to be drawn.
    std::ofstream(installation.Folder() / "verdict.txt") << "hang\n";
    Start();
    Play("qualify");
    ASSERT_EQ(TopDialog(), "networkbox");
    const std::vector<unsigned char>& waiting = Settle("update-check.png");
    EXPECT_GT(Dark(waiting, Rect("networkbox_message")), 20);
    EXPECT_GT(Dark(waiting, Rect("cancel")), 10);
    Click("cancel");
    // The verdict is rewritten before the second click, so the next check ends in the updater
    // error dialog instead.
    std::ofstream(installation.Folder() / "verdict.txt") << "3\n";
    Click("qualify");
    // The check runs while frames go on, so the dialog is waited for rather than asserted at once.
    ASSERT_TRUE(WaitFor([&] { return TopDialog() == "updater_error"; }));
    const std::vector<unsigned char>& failed = Settle("update-error.png");
    EXPECT_GT(Dark(failed, Rect("updater_error_message")), 20);
    EXPECT_GT(Dark(failed, Rect("update")), 10);
    EXPECT_GT(Dark(failed, Rect("cancel")), 10);
}

TEST_F(AccountScreensTest, TheTermsAndTheRegistrationFormShowTheirTexts)
{
    upToDate = true;
    Start();
    Click("options");
    Click("player");
    Click("register");
    ASSERT_EQ(TopDialog(), "agb");
    const std::vector<unsigned char>& terms = Settle("terms.png");
    EXPECT_GT(Dark(terms, Rect("agb")), 200);
    for (const char* id : {"title", "accept", "back"})
        EXPECT_GT(Dark(terms, Rect(id)), 10) << id;
    Click("accept");
    ASSERT_EQ(TopDialog(), "registration");
    // The nickname input holds the focus when the form opens; the password is reached by a click.
    driver->Type(L"Cleo");
    ASSERT_TRUE(driver->Click(run->GetGame().GetGui()->GetTopDialog(), "registration_password"));
    driver->Type(L"snow");
    const std::vector<unsigned char>& form = Settle("registration.png");
    auto* password = static_cast<GuiInput*>(run->GetGame().GetGui()->GetTopDialog()->GetElementByID("registration_password"));
    EXPECT_EQ(password->GetShownText(), L"****");
    EXPECT_GT(Dark(form, Rect("registration_nickname")), 10);
    EXPECT_GT(Dark(form, Rect("registration_password")), 3);
    for (const char* id : {"nickname", "password", "email", "name", "surname", "dayofbirth", "city", "country",
                           "registration_country", "dialog_send", "back"})
        EXPECT_GT(Dark(form, Rect(id)), 10) << id;
}

TEST_F(AccountScreensTest, TheAccountDataShowInTheFormWithOkayToSend)
{
    upToDate = true;
    AddAnna();
    Start();
    Click("options");
    Click("player");
    Click("edit");
    ASSERT_EQ(TopDialog(), "editdata");
    // Typed into the focused password field; the nickname is already filled in from the profile.
    driver->Type(L"secret");
    const std::vector<unsigned char>& login = Settle("editdata.png");
    EXPECT_GT(Dark(login, Rect("nickname")), 10);
    EXPECT_GT(Dark(login, Rect("password")), 3);
    Click("send");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(TopDialog(), "registration");
    const std::vector<unsigned char>& form = Settle("registration-edit.png");
    for (const char* id : {"registration_nickname", "registration_email", "registration_name", "registration_surname",
                           "registration_birthyear", "registration_zip", "registration_country", "dialog_send"})
        EXPECT_GT(Dark(form, Rect(id)), 10) << id;
}

} // namespace
