/*
 * Tests the X11 key mapping: virtualKeyCode maps an X keycode (the evdev code plus 8) to the
 * program's key code for that physical position. x11Keycodes gives every X keycode that maps back
 * to a code. Keys with no position code map to unmappedKeyCodeBase plus their keycode.
 * heldModifierFlag and isModifierKey say which codes count as modifiers.
 */
#include "platform/x11/X11KeyCodes.h"

#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane::platform {
namespace {

// X keycodes of the standard evdev keymap (the kernel's codes plus 8).
TEST(X11KeyCodes, KeysKeepTheirPositionsCodes)
{
    struct Case {
        unsigned keycode;
        std::uint16_t code;
        const char* key;
    };
    // For example, X keycode 38 is the A position, key code 0x00; right Alt, 108, maps to
    // rightOption.
    for (const auto& c : {Case{38, 0x00, "A"},        Case{55, 0x09, "V"},          Case{65, 49, "Space"},
                          Case{10, 0x12, "1"},        Case{19, 0x1D, "0"},          Case{61, 0x2C, "slash"},
                          Case{49, 0x32, "grave"},    Case{94, 0x0A, "ISO key"},    Case{9, 0x35, "Escape"},
                          Case{36, 0x24, "Return"},   Case{67, 0x7A, "F1"},         Case{96, 0x6F, "F12"},
                          Case{191, 0x69, "F13"},     Case{198, 0x5A, "F20"},       Case{111, 0x7E, "Up"},
                          Case{113, 0x7B, "Left"},    Case{119, 0x75, "Delete"},    Case{87, 0x53, "keypad 1"},
                          Case{104, 0x4C, "keypad Enter"}, Case{102, 0x66, "Muhenkan: Eisu"},
                          Case{100, 0x68, "Henkan: Kana"}, Case{132, 0x5D, "Yen"},  Case{97, 0x5E, "Ro"},
                          Case{108, KeyCode::rightOption, "right Alt"}, Case{64, KeyCode::option, "left Alt"},
                          Case{133, KeyCode::command, "left Super"}, Case{134, KeyCode::rightCommand, "right Super"},
                          Case{50, KeyCode::shift, "left Shift"}, Case{62, KeyCode::rightShift, "right Shift"},
                          Case{37, KeyCode::control, "left Control"}, Case{105, KeyCode::rightControl, "right Control"},
                          Case{66, KeyCode::capsLock, "Caps Lock"}}) {
        EXPECT_EQ(virtualKeyCode(c.keycode), c.code) << c.key;
        // The reverse lookup returns a list because one code can come from several keycodes.
        const auto back = x11Keycodes(c.code);
        EXPECT_NE(std::find(back.begin(), back.end(), c.keycode), back.end()) << c.key;
    }
}

TEST(X11KeyCodes, EveryKeycodeHasItsOwnCodeAndFindsItsWayBack)
{
    std::set<std::uint16_t> codes;
    // Keycodes 8 through 255 make 248 values, the whole X keycode range.
    for (unsigned keycode = 8; keycode <= 255; ++keycode) {
        const auto code = virtualKeyCode(keycode);
        const auto back = x11Keycodes(code);
        EXPECT_NE(std::find(back.begin(), back.end(), keycode), back.end()) << keycode;
        codes.insert(code);
    }
    // Kana and Eisu each have a JIS and a Korean position; every other key a code of its own.
    EXPECT_EQ(codes.size(), 248u - 2u);
    // Kana comes from keycode 100 and from 130, so its code lists both.
    EXPECT_EQ(x11Keycodes(0x68), (std::vector<unsigned>{100, 130}));
    // Keys without a position code keep their keycode above the base: XF86AudioPlay (evdev 164).
    EXPECT_EQ(virtualKeyCode(172), unmappedKeyCodeBase + 172);
    // The function key has no X keycode.
    EXPECT_TRUE(x11Keycodes(KeyCode::function).empty());
    // No keycode yields base + 38, since keycode 38 maps to its position code instead.
    EXPECT_TRUE(x11Keycodes(unmappedKeyCodeBase + 38).empty()) << "A has a position code";
}

TEST(X11KeyCodes, OnlyHeldShiftControlAltAndSuperSetFlags)
{
    EXPECT_EQ(heldModifierFlag(KeyCode::rightOption), ModifierFlag::option);
    EXPECT_EQ(heldModifierFlag(KeyCode::option), ModifierFlag::option);
    EXPECT_EQ(heldModifierFlag(KeyCode::rightCommand), ModifierFlag::command);
    EXPECT_EQ(heldModifierFlag(KeyCode::rightShift), ModifierFlag::shift);
    EXPECT_EQ(heldModifierFlag(KeyCode::rightControl), ModifierFlag::control);
    // Caps Lock counts as a modifier key but sets no held flag; 49, Space, does neither.
    EXPECT_EQ(heldModifierFlag(KeyCode::capsLock), 0u);
    EXPECT_EQ(heldModifierFlag(49), 0u);
    EXPECT_TRUE(isModifierKey(KeyCode::capsLock));
    EXPECT_TRUE(isModifierKey(KeyCode::rightControl));
    EXPECT_FALSE(isModifierKey(49));
}

} // namespace
} // namespace orvane::platform
