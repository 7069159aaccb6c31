#pragma once

// The game in the test's own process, offscreen, on the same data and at the same size as the
// window a scenario plays in. Its GUI computes the element centres the harness clicks (from the
// same gui/gui.xml at the window size), and its frames show what the window must show: a dialog
// is on the screen when its buttons' rectangles in the screenshot match this render.
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/XScreenshot.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class Game;
class GuiDialog;
class GuiElement;
class MenuMode;

// A rectangle of pixels, from the top left of the window.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a dialog is placed, as GuiDialog::SetPosition takes it (-1: as described).
struct Placement {
    int horizontal = -1;
    int vertical = -1;
    float margin = 0.0f;
};

class OffscreenGame {
public:
    // The most a pixel's channel may differ from the render, and how many pixels of a rectangle
    // may differ more.
    static constexpr int kLevels = 2;
    static constexpr int kStrayPixels = 4;

    // Data: the folder of plain data files the game reads (the build's data folder); serverPort:
    // the game server it plays online with, on 127.0.0.1 (0: none).
    OffscreenGame(const std::filesystem::path& data, int width, int height, int serverPort = 0);
    ~OffscreenGame();

    // Starts the game into its main menu; false when it did not get there.
    bool ToMainMenu();
    Game& GetGame() const;
    MenuMode* Menu() const;
    // The dialog on top (the current state's, or a box over it).
    GuiDialog* TopDialog() const;
    // The pixel at the centre of the top dialog's element; false when it has none of that id.
    bool Centre(const char* id, int& x, int& y) const;
    // Moves the pointer there and clicks, as the window's player does, then lets the GUI's fades
    // run out.
    void Click(int x, int y);
    // Presses and releases the engine key (Key::...), then lets the GUI's fades run out.
    void TapKey(int keyCode);
    // The top dialog's elements of these ids as pixel rectangles, each shrunk by a pixel at its
    // edges (the edges' rounding is the renderer's, not the dialog's).
    std::vector<PixelRect> Rectangles(const std::vector<std::string>& ids) const;
    // The rectangle of an element of a HUD opened as the race opens it (OpenHUD's placement),
    // without ever drawing it: the HUD is closed again at once. False when there is no such element.
    bool HudElementRect(const char* hud, const char* id, int horizontal, int vertical, PixelRect& rect) const;
    // Runs frames (at most `limit`) until the top dialog has the element; true when it has.
    bool FramesUntilShown(const char* id, int limit = 3000);
    // Runs frames until the top dialog is the one of that name, for at most `limit` of real time
    // (a server's answer comes from its own thread); true when it is.
    bool FramesUntilDialog(const char* name, std::chrono::seconds limit = std::chrono::seconds(60));
    // The login, as the update check leads to it when it finds the game up to date (the
    // offscreen game has no updater to check with): of a qualifying.
    void ToLogin();
    // Opens the dialog of that name on top, placed so, past its fade; CloseDialog closes it again.
    GuiDialog* OpenDialog(const char* name, Placement placement = {});
    void CloseDialog(GuiDialog* dialog);
    // Types the text into the focused input of the GUI, as the window's player does.
    void Type(const std::wstring& text);
    // Runs frames past every fade of the GUI.
    void Settle();
    // The last frame, RGBA rows from the top.
    const std::vector<unsigned char>& Frame();
    // Writes the last frame as a PNG, for a person to compare with the screenshots.
    void SaveFrame(const std::string& path);

    // Whether every rectangle of the screenshot matches this render's last frame.
    bool Shows(const Screenshot& shot, const std::vector<PixelRect>& rectangles);
    // Whether the focus frame (the GUI's colour "focus") runs round the top dialog's element of
    // that id in the screenshot and in this render's last frame: at least half of its edge.
    bool ShowsFocus(const Screenshot& shot, const char* id);

private:
    PixelRect PixelsOf(const GuiElement& element) const;

    int mWidth;
    int mHeight;
    TempDir mUser;
    std::unique_ptr<GameRun> mRun;
    std::unique_ptr<GuiTestDriver> mDriver;
};
