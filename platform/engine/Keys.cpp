/*
 * Translates between engine key codes, SDL scan codes and display names. Keys with codes of their
 * own go through one table, letters and digits through SDL's contiguous ranges (a-z from 4, 1-9
 * from 30, 0 at 39), and punctuation through a second table.
 */
#include "platform/engine/Keys.h"

namespace Key {

namespace {

struct NamedKey {
    int keyCode;
    int scanCode;
    const wchar_t* name;
};

// The keys with an engine key code of their own, with SDL's scancode numbers.
constexpr NamedKey NamedKeys[] = {
    {0, 58, L"F1"},          {1, 59, L"F2"},           {2, 60, L"F3"},         {3, 61, L"F4"},
    {4, 62, L"F5"},          {5, 63, L"F6"},           {6, 64, L"F7"},         {7, 65, L"F8"},
    {8, 66, L"F9"},          {9, 67, L"F10"},          {10, 68, L"F11"},       {11, 69, L"F12"},
    {Right, 79, L"Right"},   {Up, 82, L"Up"},          {Left, 80, L"Left"},    {Down, 81, L"Down"},
    {Escape, 41, L"Escape"}, {Return, 40, L"Return"},  {Backspace, 42, L"Backspace"}, {Tab, 43, L"Tab"},
    {LeftShift, 225, L"Left Shift"},     {RightShift, 229, L"Right Shift"},
    {RightControl, 228, L"Right Ctrl"},  {LeftControl, 224, L"Left Ctrl"},
    {LeftAlt, 226, L"Left Alt"},         {RightAlt, 230, L"Right Alt"},
    {Insert, 73, L"Insert"}, {Delete, 76, L"Delete"},  {Home, 74, L"Home"},    {End, 77, L"End"},
    {PageUp, 75, L"Page Up"}, {PageDown, 78, L"Page Down"}, {Space, 44, L"Space"},
};

// Punctuation of a US keyboard and its scan codes.
struct CharKey {
    char character;
    int scanCode;
};
constexpr CharKey Punctuation[] = {
    {'-', 45}, {'=', 46}, {'[', 47}, {']', 48}, {'\\', 49}, {';', 51},
    {'\'', 52}, {'`', 53}, {',', 54}, {'.', 55}, {'/', 56},
};

}

int ToScanCode(int keyCode)
{
    for (const NamedKey& key : NamedKeys)
        if (key.keyCode == keyCode)
            return key.scanCode;
    // Letters and digits have no table entry: their key code is their lower-case character, so 'k'
    // (107) goes to scan code 14. An upper-case letter's code names no key and gives 0.
    if ((keyCode >= 'a' && keyCode <= 'z') || (keyCode >= '0' && keyCode <= '9'))
        return CharToScanCode(keyCode);
    return 0;
}

int CharToScanCode(int character)
{
    // Example: 'K' becomes 'k', then 4 + 10 = 14.
    if (character >= 'A' && character <= 'Z')
        character += 'a' - 'A';
    if (character >= 'a' && character <= 'z')
        return 4 + (character - 'a');
    // SDL puts 1-9 at 30-38 and 0 after them at 39, in keyboard row order.
    if (character >= '1' && character <= '9')
        return 30 + (character - '1');
    if (character == '0')
        return 39;
    if (character == ' ')
        return 44;
    for (const CharKey& key : Punctuation)
        if (key.character == character)
            return key.scanCode;
    return 0;
}

int FromScanCode(int scanCode)
{
    for (const NamedKey& key : NamedKeys)
        if (key.scanCode == scanCode)
            return key.keyCode;
    // Punctuation scan codes give -1, since no engine key code stands for them.
    if (scanCode >= 4 && scanCode <= 29)
        return 'a' + (scanCode - 4);
    if (scanCode >= 30 && scanCode <= 38)
        return '1' + (scanCode - 30);
    if (scanCode == 39)
        return '0';
    return -1;
}

std::wstring ScanCodeName(int scanCode)
{
    for (const NamedKey& key : NamedKeys)
        if (key.scanCode == scanCode)
            return key.name;
    // Letters show in upper case: scan code 14 is "K".
    if (scanCode >= 4 && scanCode <= 29)
        return std::wstring(1, static_cast<wchar_t>(L'A' + (scanCode - 4)));
    if (scanCode >= 30 && scanCode <= 38)
        return std::wstring(1, static_cast<wchar_t>(L'1' + (scanCode - 30)));
    if (scanCode == 39)
        return L"0";
    // Punctuation shows its own character, so scan code 56 is "/".
    for (const CharKey& key : Punctuation)
        if (key.scanCode == scanCode)
            return std::wstring(1, static_cast<wchar_t>(key.character));
    return std::wstring();
}

}
