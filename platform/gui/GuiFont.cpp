/*
 * Wraps one SDL_ttf font opened from bytes held in memory, and measures and renders single lines
 * at a requested pixel size after converting them to UTF-8. The memory stream points into mBytes,
 * so the object keeps the buffer for as long as mFont exists. UseSize changes the font size only
 * when it differs from the remembered mSize, so Measure and Render can switch between sizes
 * without reopening the font.
 */
#include "platform/gui/GuiFont.h"

#include "platform/engine/WideText.h"
#include "runtime/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace {
constexpr int kMinPixels = 4, kMaxPixels = 512;
}

std::unique_ptr<GuiFont> GuiFont::Open(std::vector<unsigned char> bytes)
{
    // SDL_ttf is started on the first use only. If it cannot start, no font is made.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        LogError("GuiFont: could not start SDL_ttf: %s", TTF_GetError());
        return nullptr;
    }
    std::unique_ptr<GuiFont> font(new GuiFont);
    font->mBytes = std::move(bytes);
    SDL_RWops* memory = SDL_RWFromConstMem(font->mBytes.data(), static_cast<int>(font->mBytes.size()));
    // The 1 hands the memory stream to SDL_ttf, which closes it with the font. The 16 is the
    // opening size and is stored as mSize below, so a later UseSize(16) changes nothing.
    font->mFont = memory ? TTF_OpenFontRW(memory, 1, 16) : nullptr;
    if (!font->mFont) {
        LogError("GuiFont: could not open the font: %s", TTF_GetError());
        return nullptr;
    }
    font->mSize = 16;
    return font;
}

GuiFont::~GuiFont()
{
    if (mFont)
        TTF_CloseFont(mFont);
}

bool GuiFont::UseSize(int pixelSize)
{
    // Requested sizes are clamped to 4..512. For example, Measure(line, 1000) measures at 512 and
    // Measure(line, 2) measures at 4.
    pixelSize = std::clamp(pixelSize, kMinPixels, kMaxPixels);
    if (pixelSize == mSize)
        return true;
    if (TTF_SetFontSize(mFont, pixelSize) != 0)
        return false;
    mSize = pixelSize;
    return true;
}

int GuiFont::Measure(const std::wstring& line, int pixelSize)
{
    int width = 0, height = 0;
    if (line.empty() || !UseSize(pixelSize))
        return 0;
    const String utf8 = EngineText::WideToUtf8(line);
    return TTF_SizeUTF8(mFont, utf8.c_str(), &width, &height) == 0 ? width : 0;
}

bool GuiFont::Render(const std::wstring& line, int pixelSize, std::vector<unsigned char>& rgba, int& width, int& height)
{
    if (line.empty() || !UseSize(pixelSize))
        return false;
    const String utf8 = EngineText::WideToUtf8(line);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(mFont, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered)
        return false;
    // The blended surface is converted to one fixed 32-bit format, so the copy below can treat
    // every pixel as four bytes.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface)
        return false;
    width = surface->w;
    height = surface->h;
    rgba.resize(size_t(width) * size_t(height) * 4);
    SDL_LockSurface(surface);
    // Rows are copied one at a time because a surface row (its pitch) may be wider than width * 4
    // bytes. The output is packed with no gaps and starts with the top row.
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = static_cast<const unsigned char*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        std::copy(row, row + size_t(width) * 4, rgba.begin() + std::ptrdiff_t(size_t(y) * size_t(width) * 4));
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return true;
}
