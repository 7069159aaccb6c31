#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

// The TrueType font texts are drawn with (SDL2_ttf over the DejaVu font shipped in data/fonts),
// read from memory so that it comes through the engine's file access.
class GuiFont {
public:
    // Null, after a logged error, when the bytes are no font SDL2_ttf can open.
    static std::unique_ptr<GuiFont> Open(std::vector<unsigned char> bytes);
    ~GuiFont();
    GuiFont(const GuiFont&) = delete;
    GuiFont& operator=(const GuiFont&) = delete;

    // The line's width in pixels at that size (pixels per em); 0 for an empty line.
    int Measure(const std::wstring& line, int pixelSize);
    // Renders the line white on transparent at that size into RGBA rows from the top; false when
    // the line is empty or cannot be rendered.
    bool Render(const std::wstring& line, int pixelSize, std::vector<unsigned char>& rgba, int& width, int& height);

private:
    GuiFont() = default;
    bool UseSize(int pixelSize);

    std::vector<unsigned char> mBytes;
    TTF_Font* mFont = nullptr;
    int mSize = 0;
};
