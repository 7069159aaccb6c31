/*
 * Tests the mapping between engine key codes, scan codes and key names, and the key state that
 * KroSystem keeps per scan code. KeyToScanCode, Key::FromScanCode and Key::ScanCodeName are
 * checked as round trips over one table. The poll tests drive SetKeyState, GetKeyState and
 * ForgetKeyTaps in frame order. Key state is shared across the process, so the tests release the
 * scan codes they press.
 */
#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"

#include <gtest/gtest.h>

namespace {

TEST(KeysTest, KeyCodesAndScanCodes)
{
    struct Case {
        int keyCode;
        int scanCode;
        const wchar_t* name;
    };
    // Each row must hold in three directions: key code to scan code, scan code back to key code,
    // and scan code to display name. Letters use their lower-case character as key code.
    const Case cases[] = {
        {Key::F1, 58, L"F1"},          {Key::F12, 69, L"F12"},        {Key::Right, 79, L"Right"},
        {Key::Up, 82, L"Up"},          {Key::Left, 80, L"Left"},      {Key::Down, 81, L"Down"},
        {Key::Escape, 41, L"Escape"},  {Key::Return, 40, L"Return"},  {Key::LeftControl, 224, L"Left Ctrl"},
        {Key::RightControl, 228, L"Right Ctrl"}, {Key::PageDown, 78, L"Page Down"}, {Key::Space, 44, L"Space"},
        {'a', 4, L"A"},                {'k', 14, L"K"},               {'p', 19, L"P"},
        {'z', 29, L"Z"},               {'1', 30, L"1"},               {'0', 39, L"0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KroSystem::KeyToScanCode(c.keyCode, 0), c.scanCode) << c.keyCode;
        EXPECT_EQ(Key::FromScanCode(c.scanCode), c.keyCode) << c.keyCode;
        EXPECT_EQ(Key::ScanCodeName(c.scanCode), c.name) << c.keyCode;
    }
    // A key code with no row gives scan code 0. Scan code 0 is no key, so it maps back to -1.
    EXPECT_EQ(KroSystem::KeyToScanCode(32, 0), 0);
    EXPECT_EQ(KroSystem::KeyToScanCode('K', 0), 0);  // key codes of letters are lower case
    EXPECT_EQ(Key::FromScanCode(0), -1);
    EXPECT_EQ(Key::ScanCodeName(0), L"");
}

TEST(KeysTest, CharactersOfEitherCase)
{
    // Characters are looked up in either case, so 'C' and 'c' give the same scan code; a character
    // with no key gives 0.
    EXPECT_EQ(KroSystem::CharToScanCode('C'), 6);
    EXPECT_EQ(KroSystem::CharToScanCode('c'), 6);
    EXPECT_EQ(KroSystem::CharToScanCode('V'), 25);
    EXPECT_EQ(KroSystem::CharToScanCode(','), 54);
    EXPECT_EQ(KroSystem::CharToScanCode(0x263A), 0);
}

TEST(KeysTest, KeyPollFollowsPressAndRelease)
{
    EXPECT_EQ(KroSystem::GetKeyState(80), 0);
    KroSystem::SetKeyState(80, true);
    // Only the low byte is compared, so the check holds whatever GetKeyState keeps in higher bits
    // while the key is down.
    EXPECT_EQ(KroSystem::GetKeyState(80) & 0xFF, 1);
    KroSystem::SetKeyState(80, false);
    // Pressed during the frame, the key reads as held until the frame ends.
    EXPECT_EQ(KroSystem::GetKeyState(80), 1);
    KroSystem::ForgetKeyTaps();
    EXPECT_EQ(KroSystem::GetKeyState(80), 0);
    // Held over the frame's end, it is up at its release.
    KroSystem::SetKeyState(80, true);
    KroSystem::ForgetKeyTaps();
    EXPECT_EQ(KroSystem::GetKeyState(80), 1);
    KroSystem::SetKeyState(80, false);
    EXPECT_EQ(KroSystem::GetKeyState(80), 0);
    // A scan code out of range is ignored when set and reads as 0.
    KroSystem::SetKeyState(100000, true);
    EXPECT_EQ(KroSystem::GetKeyState(100000), 0);
    EXPECT_EQ(KroSystem::GetKeyState(-1), 0);
}

}

namespace {

TEST(KeysTest, KeyQueryByDevice)
{
    // Only device 0 exists, so a key pressed there reads as up on device 1.
    EXPECT_EQ(KroSystem::GetInputDeviceCount(), 1);
    KroSystem::SetKeyState(4, true);
    EXPECT_TRUE(KroSystem::IsKeyDown(0, 4));
    EXPECT_FALSE(KroSystem::IsKeyDown(1, 4));
    EXPECT_FALSE(KroSystem::IsKeyDown(0, 5));
    KroSystem::SetKeyState(4, false);
    KroSystem::ForgetKeyTaps();
    EXPECT_FALSE(KroSystem::IsKeyDown(0, 4));
}

}
