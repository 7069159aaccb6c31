#pragma once

#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiSystem.h"

#include <string>

// Drives a GUI system the way a player would: pointer clicks on elements by id, typed text, key
// presses, slider moves, and frames on a test clock. The engine's events go through
// GuiSystem::HandleEvent, so hit testing, focus and action routing are the real ones.
class GuiTestDriver {
public:
    explicit GuiTestDriver(GuiSystem& gui) : mGui(gui) {}

    GuiDialog* Open(const String& name, bool modal = false) { return mGui.OpenDialog(name, modal); }

    // The pixel at the centre of the element (x, y in pixels from the top left).
    bool Centre(GuiDialog* dialog, const String& id, float& x, float& y)
    {
        GuiElement* element = dialog ? dialog->GetElementByID(id) : nullptr;
        if (!element)
            return false;
        const GuiRect rect = element->GetScreenRect();
        const float scale = float(mGui.GetScreenWidth());
        x = (rect.x + rect.width / 2) * scale;
        y = (rect.y + rect.height / 2) * scale;
        return true;
    }
    // Moves the pointer to the element's centre, presses and releases the button there.
    bool Click(GuiDialog* dialog, const String& id)
    {
        float x = 0, y = 0;
        if (!Centre(dialog, id, x, y))
            return false;
        Pointer(x, y);
        Button(x, y, true);
        Button(x, y, false);
        return true;
    }
    // Presses on a slider at the point of the value (0 to 1) and releases it.
    bool MoveSlider(GuiDialog* dialog, const String& id, float value)
    {
        GuiElement* element = dialog ? dialog->GetElementByID(id) : nullptr;
        if (!element)
            return false;
        const GuiRect rect = element->GetScreenRect();
        const float scale = float(mGui.GetScreenWidth());
        const float x = (rect.x + rect.width * value) * scale, y = (rect.y + rect.height / 2) * scale;
        Pointer(x, y);
        Button(x, y, true);
        Button(x, y, false);
        return true;
    }
    bool Pointer(float x, float y)
    {
        GuiEvent event;
        event.kind = GuiEvent::Kind::PointerMove;
        event.device = 1;
        event.x = x;
        event.y = y;
        return mGui.HandleEvent(GuiInputEvent(event));
    }
    bool Button(float x, float y, bool down)
    {
        GuiEvent event;
        event.kind = GuiEvent::Kind::PointerButton;
        event.device = 1;
        event.x = x;
        event.y = y;
        event.down = down;
        return mGui.HandleEvent(GuiInputEvent(event));
    }
    bool Type(const std::wstring& text)
    {
        GuiEvent event;
        event.kind = GuiEvent::Kind::Text;
        event.text = text;
        return mGui.HandleEvent(GuiInputEvent(event));
    }
    // A press and a release of the key with that engine key code (with Shift held around it when
    // asked); answers whether the press was used.
    bool Press(int keyCode, bool shift = false)
    {
        if (shift)
            mGui.HandleEvent(KeyEvent(0, Key::LeftShift, 0, true));
        const bool used = mGui.HandleEvent(KeyEvent(0, keyCode, 0, true));
        mGui.HandleEvent(KeyEvent(0, keyCode, 0, false));
        if (shift)
            mGui.HandleEvent(KeyEvent(0, Key::LeftShift, 0, false));
        return used;
    }
    // Advances the test clock by seconds and runs one GUI update.
    void Advance(double seconds)
    {
        mTime += seconds;
        mGui.Update(mTime);
    }
    double Time() const { return mTime; }

private:
    GuiSystem& mGui;
    double mTime = 0;
};
