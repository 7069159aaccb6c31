#pragma once

#include <string>

// The engine's key codes, as a KeyEvent carries them and as the default key bindings name them:
//
//   0-11  F1-F12             20 left Shift      26 Insert       37 Space
//   12    right arrow        21 right Shift     27 Delete
//   13    up arrow           22 right Control   28 Home
//   14    left arrow         23 left Control    29 End
//   15    down arrow         24 left Alt        30 Page Up
//   16    Escape             25 right Alt       31 Page Down
//   17    Return
//   18    Backspace          a letter or digit key: its lower-case character code ('k' 107,
//   19    Tab                'p' 112, '0' 48)
//
// Profile key bindings store scan codes, which are SDL's scancode numbers (SDL_SCANCODE_A is 4,
// SDL_SCANCODE_RIGHT 79, ...); the functions below translate between the two and name a scan
// code for display.
namespace Key {
constexpr int F1 = 0;
constexpr int F11 = 10;
constexpr int F12 = 11;
constexpr int Right = 12;
constexpr int Up = 13;
constexpr int Left = 14;
constexpr int Down = 15;
constexpr int Escape = 16;
constexpr int Return = 17;
constexpr int Backspace = 18;
constexpr int Tab = 19;
constexpr int LeftShift = 20;
constexpr int RightShift = 21;
constexpr int RightControl = 22;
constexpr int LeftControl = 23;
constexpr int LeftAlt = 24;
constexpr int RightAlt = 25;
constexpr int Insert = 26;
constexpr int Delete = 27;
constexpr int Home = 28;
constexpr int End = 29;
constexpr int PageUp = 30;
constexpr int PageDown = 31;
constexpr int Space = 37;

// The scan code of an engine key code; 0 (SDL's "unknown") for a code that names no key.
int ToScanCode(int keyCode);
// The scan code of the key that types a character (either letter case; digits and the
// punctuation of a US keyboard); 0 when no key types it.
int CharToScanCode(int character);
// The engine key code of a scan code; -1 for a key without one.
int FromScanCode(int scanCode);
// A name of the key for display ("Left", "Space", "A", "F5"); empty for an unknown scan code.
std::wstring ScanCodeName(int scanCode);
}
