/*
 * Turns SDL events into engine events and keeps each device's key state for polling. Pump drains
 * SDL's queue in order; MakeEvents builds the engine events through Translate; and Translate
 * records every key and button change through SetDown. SetDown writes the held arrays and the
 * pressed-this-frame arrays, and for the keyboard also KroSystem's key state. IsKeyDown ORs held
 * with pressed-this-frame, so releases only show once ForgetTaps has run at the end of a frame.
 * ReleaseAll clears everything when the window loses focus.
 */
#include "platform/gui/InputSystem.h"

#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/WideText.h"

InputSystem::InputSystem()
{
    // Controllers are opened only when SDL's controller subsystem was started, and joysticks that
    // SDL does not treat as game controllers are skipped.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i))
                continue;
            if (SDL_GameController* handle = SDL_GameControllerOpen(i)) {
                Controller controller;
                controller.handle = handle;
                // Controller events carry the instance ID, not the joystick index, so the ID is
                // stored for ControllerDevice.
                controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
                mControllers.push_back(controller);
            }
        }
    }
    // Without this call SDL would deliver no SDL_TEXTINPUT events.
    SDL_StartTextInput();
}

InputSystem::~InputSystem()
{
    // Releasing first takes held keys out of KroSystem's key state before the controllers are
    // closed.
    ReleaseAll();
    for (Controller& controller : mControllers)
        SDL_GameControllerClose(controller.handle);
}

int InputSystem::ControllerDevice(SDL_JoystickID id) const
{
    for (size_t i = 0; i < mControllers.size(); ++i)
        if (mControllers[i].id == id)
            return 2 + static_cast<int>(i);
    return -1;
}

void InputSystem::SetDown(int device, int code, bool down)
{
    if (code < 0 || code >= kCodesPerDevice)
        return;
    if (device == 0) {
        mKeyboard[size_t(code)] = down;
        // The pressed flag is only ever set here, so a press and its release within one frame
        // still read as down until ForgetTaps.
        mKeyboardPressed[size_t(code)] = mKeyboardPressed[size_t(code)] || down;
        KroSystem::SetKeyState(code, down);
    } else if (device == 1) {
        mMouse[size_t(code)] = down;
        mMousePressed[size_t(code)] = mMousePressed[size_t(code)] || down;
    } else if (device - 2 < static_cast<int>(mControllers.size())) {
        Controller& controller = mControllers[size_t(device - 2)];
        controller.down[size_t(code)] = down;
        controller.pressedInFrame[size_t(code)] = controller.pressedInFrame[size_t(code)] || down;
    }
}

void InputSystem::ForgetTaps()
{
    mKeyboardPressed.fill(false);
    mMousePressed.fill(false);
    for (Controller& controller : mControllers)
        controller.pressedInFrame.fill(false);
}

bool InputSystem::IsKeyDown(int device, int code) const
{
    if (code < 0 || code >= kCodesPerDevice || device < 0 || device >= GetDeviceCount())
        return false;
    const size_t index = size_t(code);
    if (device == 0)
        return mKeyboard[index] || mKeyboardPressed[index];
    if (device == 1)
        return mMouse[index] || mMousePressed[index];
    const Controller& controller = mControllers[size_t(device - 2)];
    return controller.down[index] || controller.pressedInFrame[index];
}

void InputSystem::ReleaseAll()
{
    for (int code = 0; code < kCodesPerDevice; ++code)
        if (mKeyboard[size_t(code)])
            SetDown(0, code, false);
    mMouse.fill(false);
    for (Controller& controller : mControllers)
        controller.down.fill(false);
    // Nothing pressed before the loss counts any longer, not even for the frame's polls.
    ForgetTaps();
    KroSystem::ForgetKeyTaps();
}

bool InputSystem::Translate(const SDL_Event& sdl, GuiEvent& event)
{
    // Reset first, so no field from an earlier event carries over.
    event = GuiEvent();
    switch (sdl.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int scanCode = sdl.key.keysym.scancode;
        // A held key repeats in SDL; the engine's key events are presses and releases only.
        if (sdl.key.repeat || scanCode <= 0 || scanCode >= kCodesPerDevice)
            return false;
        event.kind = GuiEvent::Kind::Key;
        event.device = 0;
        event.scanCode = scanCode;
        // May be -1 for a key without an engine code; such a key is still recorded for polling.
        event.keyCode = Key::FromScanCode(scanCode);
        event.down = sdl.type == SDL_KEYDOWN;
        event.shift = (sdl.key.keysym.mod & KMOD_SHIFT) != 0;
        const SDL_Keycode sym = sdl.key.keysym.sym;
        // Only printable ASCII keys give a character, and Shift changes letters alone: Shift+a
        // gives 'A', while Shift+1 stays '1'.
        if (sym >= 0x20 && sym < 0x7F) {
            event.character = static_cast<wchar_t>(sym);
            if (event.shift && sym >= 'a' && sym <= 'z')
                event.character = static_cast<wchar_t>(sym - 'a' + 'A');
        }
        SetDown(0, scanCode, event.down);
        return true;
    }
    case SDL_TEXTINPUT:
        event.kind = GuiEvent::Kind::Text;
        event.text = EngineText::Utf8ToWide(String(sdl.text.text));
        // Text that converts to nothing yields no event.
        return !event.text.empty();
    case SDL_MOUSEMOTION:
        event.kind = GuiEvent::Kind::PointerMove;
        event.device = 1;
        event.x = float(sdl.motion.x);
        event.y = float(sdl.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL numbers mouse buttons from 1, so button 1 becomes code 0 and button 3 becomes code
        // 2.
        if (sdl.button.button < 1)
            return false;
        event.kind = GuiEvent::Kind::PointerButton;
        event.device = 1;
        event.keyCode = sdl.button.button - 1;
        event.scanCode = sdl.button.button - 1;
        event.down = sdl.type == SDL_MOUSEBUTTONDOWN;
        event.x = float(sdl.button.x);
        event.y = float(sdl.button.y);
        SetDown(1, event.scanCode, event.down);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int device = ControllerDevice(sdl.cbutton.which);
        // Buttons of controllers not opened here are dropped.
        if (device < 0)
            return false;
        event.kind = GuiEvent::Kind::Key;
        event.device = device;
        event.keyCode = sdl.cbutton.button;
        event.scanCode = sdl.cbutton.button;
        event.down = sdl.type == SDL_CONTROLLERBUTTONDOWN;
        SetDown(device, sdl.cbutton.button, event.down);
        return true;
    }
    case SDL_WINDOWEVENT:
        // Focus loss clears the key state but produces no event.
        if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ReleaseAll();
        return false;
    default:
        return false;
    }
}

void InputSystem::MakeEvents(const SDL_Event& sdl, std::vector<std::unique_ptr<Event>>& events)
{
    GuiEvent event;
    if (!Translate(sdl, event))
        return;
    // A pointer button becomes a GUI event first and then a KeyEvent of device 1, so one click
    // yields two events in that order.
    if (event.kind != GuiEvent::Kind::Key)
        events.push_back(std::make_unique<GuiInputEvent>(event));
    // A key without an engine key code is only polled (key capture), never an event.
    if ((event.kind == GuiEvent::Kind::Key || event.kind == GuiEvent::Kind::PointerButton) && event.keyCode >= 0)
        events.push_back(std::make_unique<KeyEvent>(event.device, event.keyCode, event.character, event.down));
}

bool InputSystem::Pump(KroSystem& system)
{
    bool quit = false;
    SDL_Event sdl;
    std::vector<std::unique_ptr<Event>> events;
    while (SDL_PollEvent(&sdl)) {
        // The quit request is noted, but the loop keeps draining, so events queued after it are
        // still posted.
        quit = quit || sdl.type == SDL_QUIT;
        MakeEvents(sdl, events);
        for (std::unique_ptr<Event>& event : events)
            system.PostEvent(std::move(event));
        // The moved-from pointers are cleared so the vector can be reused for the next SDL event.
        events.clear();
    }
    return quit;
}
