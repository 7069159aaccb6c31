#pragma once

#include "platform/engine/Event.h"
#include "platform/foundation/math/ColorRGBA.h"

#include <string>

// A rectangle in the GUI's screen space: x from 0 (left) to 1 (right edge), y from 0 (top) to
// 1 / aspect (bottom edge), aspect being the display's width / height.
struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// One input event as the GUI takes it. Keys carry the engine's key code (Keys.h), the scan code
// and the character the key types (0 for none); a key event is a press or a release, never a
// repeat. Pointer positions are in pixels of the display, from its top left corner. The engine's
// KeyEvent is turned into one; text and pointer input travel as GuiInputEvent.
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

// The engine event of typed text and of the pointer (moves and button presses and releases; the
// buttons are the keys of input device 1), queued like every other event.
class GuiInputEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "GuiInputEvent", base "Event"

    explicit GuiInputEvent(const GuiEvent& input) : mInput(input) {}
    const Du3::Rtti& GetType() const override { return TYPE; }
    const GuiEvent& GetInput() const { return mInput; }

private:
    GuiEvent mInput;
};
