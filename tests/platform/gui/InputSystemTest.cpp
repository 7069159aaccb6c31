/*
 * Exercises InputSystem, which turns SDL events into GuiEvents and keeps key state per device that
 * KroSystem's static key queries also reflect. The helpers build zero-filled SDL events of the
 * three kinds the tests feed in. Device 0 is the keyboard and device 1 the mouse, whose buttons
 * count as keys numbered from 0. A key pressed and released within a frame stays down until both
 * KroSystem::ForgetKeyTaps and InputSystem::ForgetTaps have run, and ReleaseAll clears held keys
 * in both places.
 */
#include "platform/gui/InputSystem.h"

#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/engine/KroSystem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SDL_Event SdlKey(bool down, SDL_Scancode scanCode, SDL_Keycode sym, bool repeat = false, Uint16 mod = 0)
{
    // Zero-initialised, so the fields the helper leaves alone, such as the timestamp and window
    // id, are 0.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scanCode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event TextEvent(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer and the zero-filled event supplies the
    // terminator, so a longer string is cut short but still ends in a zero.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event MouseButton(bool down, Uint8 button, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

TEST(InputSystemTest, KeysBecomePressesAndReleasesWithoutRepeats)
{
    InputSystem input;
    GuiEvent event;
    // A fresh press yields an event and also sets the engine-wide key state read by
    // KroSystem::GetKeyState.
    ASSERT_TRUE(input.Translate(SdlKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT), event));
    EXPECT_EQ(event.kind, GuiEvent::Kind::Key);
    EXPECT_EQ(event.device, 0);
    EXPECT_EQ(event.keyCode, Key::Left);
    EXPECT_EQ(event.scanCode, SDL_SCANCODE_LEFT);
    // The Left key types nothing, so character stays 0.
    EXPECT_EQ(event.character, 0);
    EXPECT_TRUE(event.down);
    EXPECT_TRUE(input.IsKeyDown(0, SDL_SCANCODE_LEFT));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_LEFT), 1);

    // An auto-repeat of a held key gives no event: Translate returns false.
    EXPECT_FALSE(input.Translate(SdlKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT, true), event));

    ASSERT_TRUE(input.Translate(SdlKey(false, SDL_SCANCODE_LEFT, SDLK_LEFT), event));
    EXPECT_FALSE(event.down);
    // Pressed during this frame, the key still reads as down for the frame's polls.
    EXPECT_TRUE(input.IsKeyDown(0, SDL_SCANCODE_LEFT));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_LEFT), 1);
    // Each side keeps its own taps, so both calls are needed before the two checks below read the
    // key as up.
    KroSystem::ForgetKeyTaps();
    input.ForgetTaps();
    EXPECT_FALSE(input.IsKeyDown(0, SDL_SCANCODE_LEFT));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_LEFT), 0);
    // A key held over the frame's end stays down.
    ASSERT_TRUE(input.Translate(SdlKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT), event));
    KroSystem::ForgetKeyTaps();
    input.ForgetTaps();
    EXPECT_TRUE(input.IsKeyDown(0, SDL_SCANCODE_LEFT));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_LEFT), 1);
    // Released after the frame's taps were forgotten, the key reads as up at once.
    ASSERT_TRUE(input.Translate(SdlKey(false, SDL_SCANCODE_LEFT, SDLK_LEFT), event));
    EXPECT_FALSE(input.IsKeyDown(0, SDL_SCANCODE_LEFT));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_LEFT), 0);

    // keyCode comes from the unshifted keysym while character applies the Shift modifier, giving
    // 'k' and 'K'.
    ASSERT_TRUE(input.Translate(SdlKey(true, SDL_SCANCODE_K, SDLK_k, false, KMOD_LSHIFT), event));
    EXPECT_EQ(event.keyCode, 'k');
    EXPECT_EQ(event.character, L'K');
    EXPECT_TRUE(event.shift);
    // ReleaseAll drops the held key with no key-up event, both in the InputSystem and in the
    // engine's key state.
    input.ReleaseAll();
    EXPECT_FALSE(input.IsKeyDown(0, SDL_SCANCODE_K));
    EXPECT_EQ(KroSystem::GetKeyState(SDL_SCANCODE_K), 0);
}

TEST(InputSystemTest, TextInputArrivesAsWideCharacters)
{
    InputSystem input;
    GuiEvent event;
    ASSERT_TRUE(input.Translate(TextEvent("\xc3\x84\xc3\x9f"), event));
    EXPECT_EQ(event.kind, GuiEvent::Kind::Text);
    EXPECT_EQ(event.text, L"\u00c4\u00df");
}

TEST(InputSystemTest, MouseButtonsAreKeysOfTheSecondDevice)
{
    InputSystem input;
    EXPECT_EQ(input.GetDeviceCount(), 2); // no game controller here
    GuiEvent event;
    ASSERT_TRUE(input.Translate(MouseButton(true, SDL_BUTTON_RIGHT, 40, 30), event));
    EXPECT_EQ(event.kind, GuiEvent::Kind::PointerButton);
    EXPECT_EQ(event.device, 1);
    // SDL numbers mouse buttons from 1 and the mouse's keys start at 0, so the right button is key
    // SDL_BUTTON_RIGHT - 1.
    EXPECT_EQ(event.scanCode, SDL_BUTTON_RIGHT - 1);
    EXPECT_FLOAT_EQ(event.x, 40);
    EXPECT_TRUE(input.IsKeyDown(1, SDL_BUTTON_RIGHT - 1));
    EXPECT_FALSE(input.IsKeyDown(0, SDL_BUTTON_RIGHT - 1));
    // A device beyond the two and key 256 of the mouse read as up.
    EXPECT_FALSE(input.IsKeyDown(2, 0));
    EXPECT_FALSE(input.IsKeyDown(1, 256));
    ASSERT_TRUE(input.Translate(MouseButton(false, SDL_BUTTON_RIGHT, 40, 30), event));
    // A click within one frame is seen by the frame's polls.
    EXPECT_TRUE(input.IsKeyDown(1, SDL_BUTTON_RIGHT - 1));
    input.ForgetTaps();
    EXPECT_FALSE(input.IsKeyDown(1, SDL_BUTTON_RIGHT - 1));
}

TEST(InputSystemTest, TheEngineAsksTheRunningSystemsBackendForEveryDevice)
{
    KroSystem system;
    // mpSystem is the static through which KroSystem's static queries reach a system; it points at
    // a local here and is set back to nullptr at the end.
    KroSystem::mpSystem = &system;
    InputSystem input;
    // With mpInputDevices set, the device count and key queries of KroSystem are answered by this
    // InputSystem.
    system.mpInputDevices = &input;
    GuiEvent event;
    EXPECT_EQ(KroSystem::GetInputDeviceCount(), 2);
    ASSERT_TRUE(input.Translate(MouseButton(true, SDL_BUTTON_RIGHT, 4, 3), event));
    ASSERT_TRUE(input.Translate(SdlKey(true, SDL_SCANCODE_A, SDLK_a), event));
    EXPECT_TRUE(KroSystem::IsKeyDown(1, SDL_BUTTON_RIGHT - 1));
    EXPECT_TRUE(KroSystem::IsKeyDown(0, SDL_SCANCODE_A));
    EXPECT_FALSE(KroSystem::IsKeyDown(0, SDL_BUTTON_RIGHT - 1));
    EXPECT_FALSE(KroSystem::IsKeyDown(2, 0));
    input.ReleaseAll();
    EXPECT_FALSE(KroSystem::IsKeyDown(1, SDL_BUTTON_RIGHT - 1));
    // Without the backend the keyboard's key poll alone answers.
    system.mpInputDevices = nullptr;
    // Without the backend only the keyboard is counted.
    EXPECT_EQ(KroSystem::GetInputDeviceCount(), 1);
    KroSystem::SetKeyState(SDL_SCANCODE_B, true);
    EXPECT_TRUE(KroSystem::IsKeyDown(0, SDL_SCANCODE_B));
    // Cleared again so later tests start with B up in the shared key state.
    KroSystem::SetKeyState(SDL_SCANCODE_B, false);
    KroSystem::mpSystem = nullptr;
}

TEST(InputSystemTest, PumpQueuesEngineEventsFromSdlsQueue)
{
    // SDL_PushEvent needs the events subsystem; the inner block destroys input and system before
    // it is shut down.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    {
        InputSystem input;
        KroSystem system;
        SDL_Event down = SdlKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
        SDL_Event repeat = SdlKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        SDL_Event unnamed = SdlKey(true, SDL_SCANCODE_KP_5, SDLK_KP_5);
        SDL_Event text = TextEvent("a");
        SDL_Event click = MouseButton(false, SDL_BUTTON_LEFT, 5, 6);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // SDL_PushEvent copies each event into SDL's queue, so the locals need not outlive the
        // loop.
        for (SDL_Event* event : {&down, &repeat, &unnamed, &text, &click, &quit})
            SDL_PushEvent(event);
        // Pump drains SDL's queue and posts engine events to system in arrival order: the repeat
        // and the keypad key produce none, the text one, and the click two.
        EXPECT_TRUE(input.Pump(system));
        std::unique_ptr<Event> first = system.TakeEvent();
        ASSERT_TRUE(first && first->IsExactly(KeyEvent::TYPE));
        const KeyEvent& key = static_cast<const KeyEvent&>(*first);
        EXPECT_EQ(key.GetKeyCode(), Key::Return);
        EXPECT_TRUE(key.IsDown());
        std::unique_ptr<Event> second = system.TakeEvent();
        ASSERT_TRUE(second && second->IsExactly(GuiInputEvent::TYPE));
        EXPECT_EQ(static_cast<const GuiInputEvent&>(*second).GetInput().text, L"a");
        // A mouse button: the pointer event for the GUI, then the release of key 0 of device 1.
        std::unique_ptr<Event> pointer = system.TakeEvent();
        ASSERT_TRUE(pointer && pointer->IsExactly(GuiInputEvent::TYPE));
        EXPECT_EQ(static_cast<const GuiInputEvent&>(*pointer).GetInput().kind, GuiEvent::Kind::PointerButton);
        // The button release reaches the engine as a key event even though no press was pushed
        // before it.
        std::unique_ptr<Event> button = system.TakeEvent();
        ASSERT_TRUE(button && button->IsExactly(KeyEvent::TYPE));
        EXPECT_EQ(static_cast<const KeyEvent&>(*button).GetDevice(), 1);
        EXPECT_EQ(static_cast<const KeyEvent&>(*button).GetKeyCode(), 0);
        EXPECT_FALSE(static_cast<const KeyEvent&>(*button).IsDown());
        // The quit event left nothing in the system's event queue.
        EXPECT_EQ(system.TakeEvent(), nullptr);
        // The key without an engine key code is no event, but capture sees it held.
        EXPECT_TRUE(input.IsKeyDown(0, SDL_SCANCODE_KP_5));
        // Clears the keypad key from the engine-wide key state so it does not leak into later
        // tests.
        input.ReleaseAll();
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}
