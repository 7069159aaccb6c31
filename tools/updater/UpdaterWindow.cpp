/*
 * Builds the updater's SDL window: a status line, a sunken progress bar, an info line and one push
 * button. The positions come from UpdaterWindowLayout, and the progress width and the skip action
 * come from the controller. RunLoop repeats three steps: it redraws when a setter or an expose
 * marked the window dirty, it waits for events, and it calls the controller's Step every 100 ms or
 * as soon as the step is due. HTTP workers wake it through a registered event. ShowSdlMessage
 * shows boxes owned by the window that Create registered and the destructor clears, and falls back
 * to the log and standard error.
 */
#include "tools/updater/UpdaterWindow.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"
#include "tools/updater/UpdaterStrings.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Log.h"
#include "runtime/TextConversion.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kMenu{240, 240, 240};
constexpr Colour kShadow{160, 160, 160};
constexpr Colour kDarkShadow{105, 105, 105};
constexpr Colour kLight{227, 227, 227};
constexpr Colour kHighlight{255, 255, 255};
constexpr Colour kButtonFace{225, 225, 225};
// The same kProgressGrey value on all three channels gives a neutral grey fill.
constexpr Colour kProgress{UpdaterWindow::kProgressGrey, UpdaterWindow::kProgressGrey, UpdaterWindow::kProgressGrey};

void Fill(SDL_Renderer* renderer, Colour colour, int x, int y, int width, int height)
{
    // Skipping empty or negative sizes lets DrawEdge draw a rectangle of width or height 2 or
    // less, where the inner lines would be 0 or negative.
    if (width <= 0 || height <= 0)
        return;
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    SDL_Rect rect{x, y, width, height};
    SDL_RenderFillRect(renderer, &rect);
}

// A two-pixel edge round rect: sunken (dark above and left) or raised (light above and left).
void DrawEdge(SDL_Renderer* renderer, const UpdaterRect& r, bool sunken)
{
    const Colour outerTopLeft = sunken ? kShadow : kHighlight;
    const Colour innerTopLeft = sunken ? kDarkShadow : kLight;
    const Colour outerBottomRight = sunken ? kHighlight : kDarkShadow;
    const Colour innerBottomRight = sunken ? kLight : kShadow;
    // The outer ring uses the full rectangle. The inner ring below is inset by one pixel on each
    // side.
    Fill(renderer, outerTopLeft, r.x, r.y, r.width, 1);
    Fill(renderer, outerTopLeft, r.x, r.y, 1, r.height);
    Fill(renderer, outerBottomRight, r.x, r.y + r.height - 1, r.width, 1);
    Fill(renderer, outerBottomRight, r.x + r.width - 1, r.y, 1, r.height);
    Fill(renderer, innerTopLeft, r.x + 1, r.y + 1, r.width - 2, 1);
    Fill(renderer, innerTopLeft, r.x + 1, r.y + 1, 1, r.height - 2);
    Fill(renderer, innerBottomRight, r.x + 1, r.y + r.height - 2, r.width - 2, 1);
    Fill(renderer, innerBottomRight, r.x + r.width - 2, r.y + 1, 1, r.height - 2);
}

bool IsHeadlessDriver(const char* driver)
{
    // A null driver name, such as an unset variable, does not count as headless.
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool IsHeadless()
{
    // Headless when either the active driver or the requested SDL_VIDEODRIVER is "offscreen" or
    // "dummy".
    return IsHeadlessDriver(SDL_GetCurrentVideoDriver()) || IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"));
}

// The parent of message boxes. A null value shows them without a parent.
SDL_Window* gMessageOwner = nullptr;

} // namespace

void ShowSdlMessage(const std::wstring& text, bool errorIcon)
{
    // Nobody could answer a box on a headless display, and a display may have no way to show
    // one: the log and standard error keep the message instead.
    if (!IsHeadless()) {
        const std::string utf8 = WideToUtf8(text);
        Uint32 flags = errorIcon ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        // SDL returns 0 when the box was shown; any failure falls through to the log and standard
        // error.
        if (SDL_ShowSimpleMessageBox(flags, kUpdaterCaption, utf8.c_str(), gMessageOwner) == 0)
            return;
    }
    LogWideError(text);
    WriteToStandardError(text);
}


std::unique_ptr<UpdaterWindow> UpdaterWindow::Create(bool visible, const char* fontPath)
{
    // Each failure below returns nullptr. The partly built window's destructor then frees whatever
    // exists, and SDL_Quit runs either way.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        LogError("updater window: could not start video (%s)", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<UpdaterWindow> window(new UpdaterWindow);
    // TTF_Init failing skips TTF_OpenFont because of short-circuit evaluation. The font is opened
    // at size 12.
    if (TTF_Init() != 0 || !(window->mFont = TTF_OpenFont(fontPath, 12))) {
        LogError("updater window: could not open font %s (%s)", fontPath, TTF_GetError());
        return nullptr;
    }
    SDL_Rect area{};
    std::optional<UpdaterRect> workArea;
    // Only display 0 is asked. Without its usable bounds, or without a place from
    // PlaceUpdaterWindow, SDL chooses the position.
    if (SDL_GetDisplayUsableBounds(0, &area) == 0)
        workArea = UpdaterRect{area.x, area.y, area.w, area.h};
    std::optional<UpdaterRect> place = PlaceUpdaterWindow(workArea);
    const int x = place ? place->x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = place ? place->y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    window->mWindow = SDL_CreateWindow(kUpdaterCaption, x, y, kUpdaterWindowWidth, kUpdaterWindowHeight,
                                       visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (!window->mWindow) {
        LogError("updater window: could not create the window (%s)", SDL_GetError());
        return nullptr;
    }
    window->mRenderer = SDL_CreateRenderer(window->mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!window->mRenderer) {
        LogError("updater window: could not create the renderer (%s)", SDL_GetError());
        return nullptr;
    }
    int width = 0;
    int height = 0;
    // The layout uses the size SDL actually gave the window, which can differ from the one
    // requested.
    SDL_GetWindowSize(window->mWindow, &width, &height);
    window->mLayout = UpdaterWindowLayout::For(width, height);
    // The first texts come from the loaded table, so LoadUpdaterStrings must run before Create for
    // the chosen language to show.
    window->mStatusText = UpdaterString(UpdaterStringId::CheckingVersion);
    window->mButtonText = UpdaterString(UpdaterStringId::Skip);
    gMessageOwner = window->mWindow;
    // One draw right away, so the window has content before RunLoop starts.
    window->Draw();
    return window;
}

UpdaterWindow::~UpdaterWindow()
{
    // Cleared first, so no later message box is parented to a destroyed window.
    gMessageOwner = nullptr;
    if (mRenderer)
        SDL_DestroyRenderer(mRenderer);
    if (mWindow)
        SDL_DestroyWindow(mWindow);
    if (mFont)
        TTF_CloseFont(mFont);
    // TTF_Quit runs only if TTF_Init succeeded, which a failed Create may not have reached.
    if (TTF_WasInit())
        TTF_Quit();
    SDL_Quit();
}

void UpdaterWindow::SetStatusText(const std::wstring& text)
{
    mStatusText = text;
    // The change shows at RunLoop's next pass, not at once.
    mDirty = true;
}

void UpdaterWindow::SetInfoText(const std::wstring& text)
{
    mInfoText = text;
    mDirty = true;
}

void UpdaterWindow::SetButtonText(const std::wstring& text)
{
    mButtonText = text;
    mDirty = true;
}

void UpdaterWindow::Close()
{
    // A repeated Close does nothing. Setting mClosed is what ends RunLoop.
    if (mClosed)
        return;
    mClosed = true;
    if (mWindow)
        SDL_HideWindow(mWindow);
}

void UpdaterWindow::DrawText(const std::wstring& text, const UpdaterRect& rect, bool centred)
{
    if (text.empty() || rect.width <= 0 || rect.height <= 0)
        return;
    const std::string utf8 = WideToUtf8(text);
    // Text wraps at the rectangle's width.
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(mFont, utf8.c_str(), SDL_Color{0, 0, 0, 255}, static_cast<Uint32>(rect.width));
    if (!surface)
        return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(mRenderer, surface);
    if (texture) {
        // The surface is clipped to the rectangle by copying its top-left part. Centring, for
        // example, puts 60-pixel text in a 100-pixel rectangle at rect.x + 20.
        const int width = std::min(surface->w, rect.width);
        const int height = std::min(surface->h, rect.height);
        const int x = centred ? rect.x + (rect.width - width) / 2 : rect.x;
        const int y = centred ? rect.y + (rect.height - height) / 2 : rect.y;
        SDL_Rect source{0, 0, width, height};
        SDL_Rect target{x, y, width, height};
        SDL_RenderCopy(mRenderer, texture, &source, &target);
        SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(surface);
}

void UpdaterWindow::Draw()
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(mWindow, &width, &height);
    // Each draw repaints everything in order: the background, the status, the bar, the info and
    // the button.
    Fill(mRenderer, kMenu, 0, 0, width, height);
    DrawText(mStatusText, mLayout.status, false);

    const UpdaterRect& bar = mLayout.progress;
    DrawEdge(mRenderer, bar, true);
    // The 2-pixel edge is removed on every side: a bar 200 wide gives 196 to fill, and
    // ProgressFill(196) returns the filled width.
    const UpdaterRect inside{bar.x + 2, bar.y + 2, bar.width - 4, bar.height - 4};
    if (mController)
        Fill(mRenderer, kProgress, inside.x, inside.y, mController->ProgressFill(inside.width), inside.height);

    DrawText(mInfoText, mLayout.info, false);
    const UpdaterRect& button = mLayout.button;
    Fill(mRenderer, kButtonFace, button.x, button.y, button.width, button.height);
    // The button edge is sunken while the left button is held on it.
    DrawEdge(mRenderer, button, mButtonPressed);
    DrawText(mButtonText, button, true);
    SDL_RenderPresent(mRenderer);
    mDirty = false;
}

bool UpdaterWindow::ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height)
{
    if (SDL_GetRendererOutputSize(mRenderer, &width, &height) != 0)
        return false;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Each pixel takes 4 bytes and a row takes width × 4. On little-endian hosts, ABGR8888 stores
    // the bytes in R, G, B, A order.
    return SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) == 0;
}

void UpdaterWindow::HandleEvent(const SDL_Event& event)
{
    auto insideButton = [this](int x, int y) {
        const UpdaterRect& b = mLayout.button;
        // Half-open bounds: the pixel at b.x + b.width is already outside.
        return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
    };
    switch (event.type) {
    case SDL_QUIT:
        Close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            Close();
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            mDirty = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && insideButton(event.button.x, event.button.y)) {
            mButtonPressed = true;
            mDirty = true;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && mButtonPressed) {
            mButtonPressed = false;
            mDirty = true;
            // A click skips only if both the press and the release fall inside the button.
            // Releasing outside just raises the button again.
            if (insideButton(event.button.x, event.button.y) && mController)
                mController->Skip();
        }
        break;
    default:
        break;
    }
}

void UpdaterWindow::RunLoop()
{
    // A worker of the HTTP client that moves its transfer on wakes the loop with an event, so the
    // run steps then rather than at the next tick; at most one wake waits in the queue.
    static const Uint32 wakeEvent = SDL_RegisterEvents(1);
    static std::atomic<bool> wakePending{false};
    if (wakeEvent != Uint32(-1)) {
        HTTPConnection::setStateListener([] {
            // exchange makes only the first worker after a drain push an event; the others return.
            if (wakePending.exchange(true))
                return;
            SDL_Event wake{};
            wake.type = wakeEvent;
            SDL_PushEvent(&wake);
        });
    }
    // The first step comes 100 ms after the loop starts, unless the controller reports one due
    // earlier.
    Uint64 nextStep = SDL_GetTicks64() + 100;
    while (!mClosed) {
        if (mDirty)
            Draw();
        const bool due = mController && mController->IsStepDue();
        const Uint64 now = SDL_GetTicks64();
        // A due step means no wait. Otherwise the wait is the time left until the tick: with
        // nextStep 1100 and now 1030, it waits 70 ms.
        const int wait = due ? 0 : nextStep > now ? static_cast<int>(nextStep - now) : 0;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, wait)) {
            // All queued events are drained before the step check, and draining stops once an
            // event has closed the window.
            do {
                if (event.type == wakeEvent)
                    wakePending = false;
                else
                    HandleEvent(event);
            } while (!mClosed && SDL_PollEvent(&event));
        }
        // nextStep is reset before Step, so the time Step takes counts toward the next 100 ms.
        if (!mClosed && mController && (SDL_GetTicks64() >= nextStep || mController->IsStepDue())) {
            nextStep = SDL_GetTicks64() + 100;
            mController->Step();
        }
    }
    // With the listener removed, workers no longer push events once the loop has ended.
    HTTPConnection::setStateListener(nullptr);
}
