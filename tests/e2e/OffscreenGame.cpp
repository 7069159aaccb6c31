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
    setenv(WritableFile::UserDirectoryVariable, mUser.Path().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    KroSystem::GetFileIO().SetRoot(data.string());
}

OffscreenGame::~OffscreenGame()
{
    mDriver.reset();
    if (mRun)
        mRun->Finish();
    mRun.reset();
    unsetenv(WritableFile::UserDirectoryVariable);
    KroSystem::GetFileIO() = FileIO();
}

bool OffscreenGame::ToMainMenu()
{
    mRun = std::make_unique<GameRun>("-edition 1 -language en -endowment demo -initialmode menumode");
    if (!mRun->Start() || !Menu())
        return false;
    MenuMode* menu = Menu();
    if (!mRun->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }, 3000))
        return false;
    mDriver = std::make_unique<GuiTestDriver>(*mRun->GetGame().GetGui());
    Settle();
    return true;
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
    x = int(std::floor(fx));
    y = int(std::floor(fy));
    return true;
}

void OffscreenGame::Click(int x, int y)
{
    mDriver->Pointer(float(x), float(y));
    mDriver->Button(float(x), float(y), true);
    mDriver->Button(float(x), float(y), false);
    mRun->Frame();
    Settle();
}

void OffscreenGame::Settle()
{
    // Past every fade of the GUI (a quarter of a second), then one more frame to draw it.
    for (int i = 0; i < 30; ++i)
        mRun->Frame();
}

std::vector<PixelRect> OffscreenGame::Rectangles(const std::vector<std::string>& ids) const
{
    std::vector<PixelRect> rectangles;
    GuiDialog* dialog = TopDialog();
    for (const std::string& id : ids) {
        GuiElement* element = dialog ? dialog->GetElementByID(String(id)) : nullptr;
        if (!element)
            continue;
        const GuiRect rect = element->GetScreenRect();
        const int x0 = int(std::ceil(rect.x * float(mWidth))) + 1;
        const int y0 = int(std::ceil(rect.y * float(mWidth))) + 1;
        const int x1 = int(std::floor((rect.x + rect.width) * float(mWidth))) - 1;
        const int y1 = int(std::floor((rect.y + rect.height) * float(mWidth))) - 1;
        rectangles.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return rectangles;
}

bool OffscreenGame::FramesUntilShown(const char* id, int limit)
{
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
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        if (!mRun->Frame())
            break;
    Settle();
    return shown();
}

void OffscreenGame::ToLogin()
{
    MenuMode* menu = Menu();
    menu->SetRaceKind(RACEKIND_QUALIFYING);
    menu->SetState(menu->GetLoginState());
    FramesUntilDialog("login");
}

GuiDialog* OffscreenGame::OpenDialog(const char* name, Placement placement)
{
    GuiDialog* dialog = mDriver->Open(name);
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
                    if (std::abs(int(seen[c]) - int(drawn[c])) > kLevels) {
                        ++stray;
                        break;
                    }
                }
            }
        }
        if (stray > kStrayPixels)
            return false;
    }
    return true;
}
