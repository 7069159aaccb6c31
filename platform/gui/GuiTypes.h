#pragma once

#include <string>

// An RGBA colour, each channel 0 to 1.
struct ColorRGBA {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const ColorRGBA&) const = default;
    static constexpr ColorRGBA White() { return {1, 1, 1, 1}; }
    static constexpr ColorRGBA Black() { return {0, 0, 0, 1}; }
};

// A rectangle in the GUI's screen space: x from 0 (left) to 1 (right edge), y from 0 (top) to
// 1 / aspect (bottom edge), aspect being the display's width / height.
struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// One input event as the GUI takes it. Keys carry the engine's key code (Keys.h), the scan code
// and the character the key types (0 for none); a key event is a press or a release, never a
// repeat. Pointer positions are in pixels of the display, from its top left corner.
struct GuiEvent {
    enum class Kind { Key, Text, PointerMove, PointerButton };
    Kind kind = Kind::Key;
    int device = 0;     // 0 keyboard, 1 mouse, 2 and up game controllers
    int keyCode = -1;   // engine key code; -1 for a key without one
    int scanCode = 0;
    wchar_t character = 0;
    bool down = false;  // key or button pressed (true) or released (false)
    bool shift = false; // a Shift key is held
    float x = 0, y = 0; // pointer position in pixels
    std::wstring text;  // Kind::Text: the typed characters
};
