/*
 * Runs the game in this process under SDL's offscreen video driver so its GUI lays out dialogs at
 * a chosen window size, as a reference for a separately running game window. The constructor
 * writes a SystemConfig.xml into a temporary user folder and points the environment and file root
 * there. ToMainMenu must come first: it creates the GameRun and, once the menu reaches its main
 * state, the GuiTestDriver that Centre, Click, OpenDialog and Type use. Each input helper posts
 * its events, runs a frame and then Settle, so later queries see the GUI past its fades. Shows and
 * ShowsFocus compare the last RGBA frame with a same-sized screenshot.
 */
#include "tests/e2e/OffscreenGame.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuMain.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/WritableFile.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

#include <cmath>
#include <cstdlib>

OffscreenGame::OffscreenGame(const std::filesystem::path& data, int width, int height, int serverPort)
    : mWidth(width), mHeight(height)
{
    const std::string server =
        serverPort > 0 ? "  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(serverPort) + "\"/>\n" : "";
    WriteFileBytes(mUser.File("SystemConfig.xml"),
                   "<systemconfig>\n  <option id=\"datafiles\" value=\"plain\"/>\n  <option id=\"resolution\" value=\"" +
                       std::to_string(width) + "x" + std::to_string(height) + "\"/>\n" + server + "</systemconfig>\n");
    // Points the variable WritableFile names at the temporary folder holding the config just
    // written; the final 1 overwrites any value already set.
    setenv(WritableFile::UserDirectoryVariable, mUser.Path().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    KroSystem::GetFileIO().SetRoot(data.string());
}

OffscreenGame::~OffscreenGame()
{
    // The driver is released first because it was built on the run's GUI, which dies with mRun.
    mDriver.reset();
    if (mRun)
        mRun->Finish();
    mRun.reset();
    unsetenv(WritableFile::UserDirectoryVariable);
    // Puts back a default FileIO in place of the one whose root the constructor set.
    KroSystem::GetFileIO() = FileIO();
}

bool OffscreenGame::ToMainMenu()
{
    // Each call builds a new GameRun, replacing any earlier one.
    mRun = std::make_unique<GameRun>("-edition 1 -language en -endowment demo -initialmode menumode");
    if (!mRun->Start() || !Menu())
        return false;
    MenuMode* menu = Menu();
    // Gives the menu at most 3000 frames to reach its main state.
    if (!mRun->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }, 3000))
        return false;
    // The driver exists only from here on, so until ToMainMenu succeeds Centre returns false.
    mDriver = std::make_unique<GuiTestDriver>(*mRun->GetGame().GetGui());
    Settle();
    return true;
}

Game& OffscreenGame::GetGame() const
{
    return mRun->GetGame();
}

MenuMode* OffscreenGame::Menu() const
{
    return mRun ? mRun->GetGame().GetMenuMode() : nullptr;
}

GuiDialog* OffscreenGame::TopDialog() const
{
    return mRun ? mRun->GetGame().GetGui()->GetTopDialog() : nullptr;
}

bool OffscreenGame::Centre(const char* id, int& x, int& y) const
{
    float fx = 0, fy = 0;
    if (!mDriver || !mDriver->Centre(TopDialog(), id, fx, fy))
        return false;
    // Flooring picks the pixel that contains the centre, e.g. 160.7 gives 160.
    x = int(std::floor(fx));
    y = int(std::floor(fy));
    return true;
}

void OffscreenGame::Click(int x, int y)
{
    // The pointer moves before the press, and press and release land on the same point, as a real
    // click would.
    mDriver->Pointer(float(x), float(y));
    mDriver->Button(float(x), float(y), true);
    mDriver->Button(float(x), float(y), false);
    // One frame lets the GUI handle the queued events before Settle runs the fades out.
    mRun->Frame();
    Settle();
}

void OffscreenGame::TapKey(int keyCode)
{
    const int scan = KroSystem::KeyToScanCode(keyCode, 0);
    mRun->GetSystem().PostKey(scan, 0, true);
    mRun->GetSystem().PostKey(scan, 0, false);
    mRun->Frame();
    Settle();
}

void OffscreenGame::Settle()
{
    // Past every fade of the GUI (a quarter of a second), then one more frame to draw it.
    for (int i = 0; i < 30; ++i)
        mRun->Frame();
}

PixelRect OffscreenGame::PixelsOf(const GuiElement& element) const
{
    const GuiRect rect = element.GetScreenRect();
    // Element rectangles are fractions of the window; ceil then +1 steps a pixel inside. With
    // rect.x 0.25, width 0.25 and mWidth 640, x0 is 161 and x1 is floor(320) - 1 = 319, a width of
    // 158.
    const int x0 = int(std::ceil(rect.x * float(mWidth))) + 1;
    const int y0 = int(std::ceil(rect.y * float(mWidth))) + 1;
    const int x1 = int(std::floor((rect.x + rect.width) * float(mWidth))) - 1;
    const int y1 = int(std::floor((rect.y + rect.height) * float(mWidth))) - 1;
    // A very small element can come out with zero or negative size; the loops in Shows then check
    // no pixels.
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<PixelRect> OffscreenGame::Rectangles(const std::vector<std::string>& ids) const
{
    std::vector<PixelRect> rectangles;
    GuiDialog* dialog = TopDialog();
    for (const std::string& id : ids) {
        // Ids with no element are skipped silently, so the result can be shorter than ids; an
        // empty result makes Shows return false.
        if (GuiElement* element = dialog ? dialog->GetElementByID(String(id)) : nullptr)
            rectangles.push_back(PixelsOf(*element));
    }
    return rectangles;
}

bool OffscreenGame::HudElementRect(const char* hud, const char* id, int horizontal, int vertical,
                                   PixelRect& rect) const
{
    GuiSystem* gui = mRun ? mRun->GetGame().GetGui() : nullptr;
    GuiDialog* opened = gui ? gui->OpenHUD(hud, 0, horizontal, vertical, 0.0f) : nullptr;
    if (!opened)
        return false;
    GuiElement* element = opened->GetElementByID(id);
    if (element)
        rect = PixelsOf(*element);
    // The HUD is opened only to read its layout and is closed again whether or not the element was
    // found.
    gui->CloseDialog(opened, 0);
    return element != nullptr;
}

bool OffscreenGame::FramesUntilShown(const char* id, int limit)
{
    // Limited by frame count, unlike FramesUntilDialog, which is limited by wall-clock time.
    const bool shown = mRun->FramesUntil([&] {
        GuiDialog* top = TopDialog();
        return top && top->GetElementByID(id);
    }, limit);
    Settle();
    return shown;
}

bool OffscreenGame::FramesUntilDialog(const char* name, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto shown = [&] {
        GuiDialog* top = TopDialog();
        return top && top->GetName() == name;
    };
    // Also stops early when Frame returns false; the answer then comes from checking again after
    // Settle.
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        if (!mRun->Frame())
            break;
    Settle();
    return shown();
}

void OffscreenGame::ToLogin()
{
    MenuMode* menu = Menu();
    // The race kind is set before the state change that leads to the login; the wait's result is
    // not checked here.
    menu->SetRaceKind(RACEKIND_QUALIFYING);
    menu->SetState(menu->GetLoginState());
    FramesUntilDialog("login");
}

GuiDialog* OffscreenGame::OpenDialog(const char* name, Placement placement)
{
    GuiDialog* dialog = mDriver->Open(name);
    // Default Placement (-1, -1) keeps the dialog's own position; a non-negative value in either
    // field repositions it.
    if (dialog && (placement.horizontal >= 0 || placement.vertical >= 0))
        dialog->SetPosition(placement.horizontal, placement.vertical, placement.margin);
    Settle();
    return dialog;
}

void OffscreenGame::CloseDialog(GuiDialog* dialog)
{
    mRun->GetGame().GetGui()->CloseDialog(dialog);
    Settle();
}

void OffscreenGame::Type(const std::wstring& text)
{
    mDriver->Type(text);
    Settle();
}

const std::vector<unsigned char>& OffscreenGame::Frame()
{
    return mRun->ReadFrame();
}

void OffscreenGame::SaveFrame(const std::string& path)
{
    mRun->SaveFrame(path);
}

bool OffscreenGame::Shows(const Screenshot& shot, const std::vector<PixelRect>& rectangles)
{
    const std::vector<unsigned char>& frame = Frame();
    // Fails on empty input, a screenshot of another size, or a frame that is not width × height
    // RGBA bytes.
    if (rectangles.empty() || shot.width != mWidth || shot.height != mHeight ||
        frame.size() != size_t(mWidth) * size_t(mHeight) * 4)
        return false;
    for (const PixelRect& r : rectangles) {
        int stray = 0;
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const unsigned char* seen = shot.At(x, y);
                const unsigned char* drawn = &frame[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Alpha is ignored; a pixel is stray when any colour channel differs by more
                    // than kLevels, e.g. red 100 against 103.
                    if (std::abs(int(seen[c]) - int(drawn[c])) > kLevels) {
                        ++stray;
                        break;
                    }
                }
            }
        }
        // Each rectangle is judged on its own: a fifth stray pixel in any one of them fails the
        // whole check.
        if (stray > kStrayPixels)
            return false;
    }
    return true;
}

bool OffscreenGame::ShowsFocus(const Screenshot& shot, const char* id)
{
    GuiDialog* dialog = TopDialog();
    GuiElement* element = dialog ? dialog->GetElementByID(id) : nullptr;
    const std::vector<unsigned char>& frame = Frame();
    if (!element || shot.width != mWidth || shot.height != mHeight ||
        frame.size() != size_t(mWidth) * size_t(mHeight) * 4)
        return false;
    const ColorRGBA focus = mRun->GetGame().GetGui()->GetColor("focus");
    // Converts the 0..1 colour channels to bytes by rounding, e.g. 0.5 gives 128.
    const int wanted[3] = {int(std::lround(focus.r * 255.0f)), int(std::lround(focus.g * 255.0f)),
                           int(std::lround(focus.b * 255.0f))};
    auto isFocus = [&](const unsigned char* pixel) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(pixel[c]) - wanted[c]) > kLevels)
                return false;
        return true;
    };
    // The frame lies on the element's edge: between one pixel inside the shrunk rectangle and two
    // outside it, whatever the rounding. Each row and column of the edge counts once.
    const PixelRect r = PixelsOf(*element);
    int seenShot = 0, seenFrame = 0;
    auto band = [&](int x, int y, int dx, int dy) {
        bool inShot = false, inFrame = false;
        for (int k = -2; k <= 1; ++k) {
            const int px = x + dx * k, py = y + dy * k;
            // Samples outside the window are skipped, so an edge on the window's border can still
            // count.
            if (px < 0 || py < 0 || px >= mWidth || py >= mHeight)
                continue;
            inShot = inShot || isFocus(shot.At(px, py));
            inFrame = inFrame || isFocus(&frame[(size_t(py) * size_t(mWidth) + size_t(px)) * 4]);
        }
        seenShot += inShot;
        seenFrame += inFrame;
    };
    for (int x = r.x; x < r.x + r.width; ++x) {
        band(x, r.y, 0, 1);
        band(x, r.y + r.height - 1, 0, -1);
    }
    for (int y = r.y; y < r.y + r.height; ++y) {
        band(r.x, y, 1, 0);
        band(r.x + r.width - 1, y, -1, 0);
    }
    // One band is sampled per edge pixel on each side. For a 100 × 20 rectangle, edge is 240, so
    // at least 120 bands must hold the focus colour in both the screenshot and the frame.
    const int edge = 2 * (r.width + r.height);
    return 2 * seenShot >= edge && 2 * seenFrame >= edge;
}
