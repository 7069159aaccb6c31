#pragma once

#include "runtime/TextConversion.h"

#include "tools/updater/UpdaterWindowController.h"
#include "tools/updater/UpdaterWindowLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Renderer;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;

// The updater's window on SDL2: 320 x 160, caption "Halvorn Tondle Updater", the status and info
// texts, the progress bar and the button, drawn with SDL's renderer and SDL2_ttf. It runs the
// controller's step every 100 ms and shows the updater's message boxes while it exists.
class UpdaterWindow : public UpdaterWindowView {
public:
    // Null (and one logged line) when SDL, the font or the window cannot be opened.
    static std::unique_ptr<UpdaterWindow> Create(bool visible, const char* fontPath);
    ~UpdaterWindow() override;

    // The controller whose steps the window runs and whose progress it draws; set before RunLoop.
    void Attach(UpdaterWindowController* controller) { mController = controller; }
    // Steps the controller every 100 ms and handles input until the window is closed.
    void RunLoop();
    // Handles one SDL event (input, closing); public so that tests can hand it events.
    void HandleEvent(const SDL_Event& event);
    // Draws the window's contents and shows them.
    void Draw();
    // The last drawn frame: RGBA rows from the top.
    bool ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height);
    bool IsClosed() const { return mClosed; }
    const UpdaterWindowLayout& GetLayout() const { return mLayout; }
    const std::wstring& GetStatusText() const { return mStatusText; }
    const std::wstring& GetInfoText() const { return mInfoText; }
    const std::wstring& GetButtonText() const { return mButtonText; }

    void SetStatusText(const std::wstring& text) override;
    void SetInfoText(const std::wstring& text) override;
    void SetButtonText(const std::wstring& text) override;
    void InvalidateProgress() override { mDirty = true; }
    void Close() override;

    // The fill colour of the progress bar (the system's grey-text colour).
    static constexpr uint8_t kProgressGrey = 109;

private:
    UpdaterWindow() = default;
    void DrawText(const std::wstring& text, const UpdaterRect& rect, bool centred);

    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    TTF_Font* mFont = nullptr;
    UpdaterWindowController* mController = nullptr;
    UpdaterWindowLayout mLayout;
    std::wstring mStatusText;
    std::wstring mInfoText;
    std::wstring mButtonText;
    bool mDirty = true;
    bool mClosed = false;
    bool mButtonPressed = false;
};

// A message box with the updater's caption, owned by the window while there is one. On a headless
// display (SDL's offscreen or dummy driver), or when no box can be shown, the text goes to the
// updater log and to standard error.
void ShowSdlMessage(const std::wstring& text, bool errorIcon);
