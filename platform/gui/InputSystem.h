#pragma once

#include "platform/engine/InputDevices.h"
#include "platform/gui/GuiTypes.h"

#include <SDL.h>

#include <array>
#include <memory>
#include <vector>

class Event;
class KroSystem;

// The input devices: 0 the keyboard, 1 the mouse, 2 and up the game controllers SDL has opened.
// SDL events become the engine's events: a KeyEvent for a key, mouse button or controller button
// press or release (SDL's repeats of a held key are dropped), a GuiInputEvent for typed text (wide
// characters) and for the pointer (a mouse button gives both: the GUI clicks with the one, the
// application's states see the key of device 1). On the way the per-device key state is kept for
// polling (the race controls ask KroSystem::GetKeyState, which this feeds; key capture asks
// IsKeyDown over every device). The events of a frame are taken in the order they came, and a key
// pressed during the frame reads as down until the frame ends, so that a press and its release
// between two polls are still seen once.
class InputSystem : public InputDevices {
public:
    // Key codes a device can report (a binding is code + 256 x device).
    static constexpr int kCodesPerDevice = 256;

    // Opens every game controller SDL knows (when its controller subsystem runs) and starts SDL's
    // text input.
    InputSystem();
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // The GUI event of an SDL event; false for an event that is none (a key repeat, a window
    // event, a key without a scan code in range).
    bool Translate(const SDL_Event& sdl, GuiEvent& event);
    // Appends the engine events of an SDL event (Translate, then a KeyEvent for keys with an
    // engine key code, mouse buttons and controller buttons, a GuiInputEvent for text and the
    // pointer, the GUI's first); none for an event that is none.
    void MakeEvents(const SDL_Event& sdl, std::vector<std::unique_ptr<Event>>& events);
    // Takes every pending SDL event and queues its engine event at the system; true when SDL
    // asked the program to quit.
    bool Pump(KroSystem& system);

    // Keyboard, mouse and the open controllers.
    int GetDeviceCount() const override { return 2 + static_cast<int>(mControllers.size()); }
    // True while key code of the device is held (a scan code for the keyboard, button − 1 for the
    // mouse, a controller button number), and for the rest of the frame after a press that was
    // released again; false out of range.
    bool IsKeyDown(int device, int code) const override;
    // The frame has ended: only what is still held counts as down.
    void ForgetTaps() override;
    // Forgets every held key (the window lost the focus).
    void ReleaseAll();

private:
    struct Controller {
        SDL_GameController* handle = nullptr;
        SDL_JoystickID id = -1;
        std::array<bool, kCodesPerDevice> down{};
        std::array<bool, kCodesPerDevice> pressedInFrame{};
    };
    void SetDown(int device, int code, bool down);
    int ControllerDevice(SDL_JoystickID id) const;

    std::array<bool, kCodesPerDevice> mKeyboard{};
    std::array<bool, kCodesPerDevice> mMouse{};
    // Pressed since the frame began, by device (keyboard, mouse; the controllers keep their own).
    std::array<bool, kCodesPerDevice> mKeyboardPressed{};
    std::array<bool, kCodesPerDevice> mMousePressed{};
    std::vector<Controller> mControllers;
};
