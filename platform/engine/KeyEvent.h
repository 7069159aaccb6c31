#pragma once

#include "platform/engine/Event.h"

// A key going down or coming up. A held key's repeats are no new events: every KeyEvent is a
// press or a release.
class KeyEvent : public Event {
public:
    static const Du3::Rtti TYPE;  // "KeyEvent", base "Event"

    // device: 0 the keyboard; keyCode: the engine's key code (Keys.h); character: the text the
    // key typed (0 for none); down: set on the press, clear on the release.
    KeyEvent(int device, int keyCode, wchar_t character, bool down)
        : mDevice(device), mKeyCode(keyCode), mCharacter(character), mDown(down) {}

    const Du3::Rtti& GetType() const override;
    int GetDevice() const { return mDevice; }
    int GetKeyCode() const { return mKeyCode; }
    wchar_t GetCharacter() const { return mCharacter; }
    bool IsDown() const { return mDown; }

private:
    int mDevice;
    int mKeyCode;
    wchar_t mCharacter;
    bool mDown;
};
