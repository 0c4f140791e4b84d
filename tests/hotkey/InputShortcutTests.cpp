/*
 * Checks how InputShortcut names and matches keys, using the program's own English and Japanese
 * string tables. It covers display text, which key codes get names, the nine modifier keys with
 * their flag bits and localized names, and the rules for matching a key-down or a modifier's flag
 * change. tables loads each language once from ORVANE_SOURCE_DIR/resources/strings, so that
 * environment variable must be set for these tests to run.
 */
#include "hotkey/InputShortcut.h"
#include "platform/json/JsonStringTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

namespace orvane::hotkey {
namespace {

using platform::KeyboardEvent;
using platform::KeyboardEventType;

// The program's own string tables.
const platform::StringTables& tables(const char* language)
{
    // The function-local statics load each table on first use and share it across all tests. The
    // path is built from std::getenv, which is why ORVANE_SOURCE_DIR is a precondition.
    static const std::filesystem::path folder =
        std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "strings";
    static const platform::JsonStringTables english(folder, "en");
    static const platform::JsonStringTables japanese(folder, "ja");
    // Any language other than "ja" gets the English table.
    return std::string_view(language) == "ja" ? static_cast<const platform::StringTables&>(japanese) : english;
}
const platform::StringTables& english() { return tables("en"); }
const platform::StringTables& japanese() { return tables("ja"); }

// These are the flag bits used below; displayText shows only control, option, shift, command and
// function.
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t function = 0x800000;

TEST(InputShortcut, DefaultIsRightOptionAlone)
{
    const InputShortcut expected{61, 0, true};
    EXPECT_EQ(InputShortcut::defaultShortcut, expected);
    EXPECT_EQ(InputShortcut::defaultShortcut.displayText(english()), "Right Alt");
}

TEST(InputShortcut, DisplayText)
{
    const struct {
        InputShortcut shortcut;
        const char* text;
    } cases[] = {
        {{49, option, false}, "Alt+Space"},
        {{0, control | shift, false}, "Ctrl+Shift+A"},
        {{96, function, false}, "Fn+F5"},
        {{10, 0, false}, "Key 10"},
        {{49, command | shift, false}, "Shift+Super+Space"},
        {{0, control | option | shift | command | function, false}, "Ctrl+Alt+Shift+Super+Fn+A"},
        // Bits outside the five modifiers show nothing.
        {{49, option | capsLock | 0x200000, false}, "Alt+Space"},
        {{50, 0, false}, "`"},
        {{39, 0, false}, "'"},
        {{42, command, false}, "Super+\\"},
        // An ordinary shortcut on a modifier key has no key name.
        {{56, 0, false}, "Key 56"},
        {{54, 0, true}, "Right Super"},
        {{57, 0, true}, "Caps Lock"},
        {{63, 0, true}, "Fn"},
        // Modifier-only shows the key alone, whatever the flags say.
        {{58, option, true}, "Left Alt"},
        {{49, 0, true}, "Key 49"},
        {{65535, 0, false}, "Key 65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shortcut.displayText(english()), c.text) << c.text;
}

TEST(InputShortcut, NinetySixKeysHaveNamesAndTheRestAreNumbered)
{
    std::set<unsigned> named;
    // All 65536 codes are walked; a code counts as named when keyName returns anything other than
    // the "Key N" fallback.
    for (unsigned code = 0; code <= 65535; ++code) {
        const auto name = InputShortcut::keyName(static_cast<std::uint16_t>(code));
        if (name != "Key " + std::to_string(code)) named.insert(code);
    }
    // Exactly 96 codes are named, every one of them below 127 and none in the unnamed set.
    EXPECT_EQ(named.size(), 96u);
    const std::set<unsigned> unnamed{10, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 66, 68, 70, 72, 73,
                                     74, 77, 79, 80, 90, 93, 94, 95, 102, 104, 108, 110, 112};
    for (const unsigned code : named) {
        EXPECT_LT(code, 127u);
        EXPECT_FALSE(unnamed.contains(code)) << code;
    }
    const struct {
        std::uint16_t code;
        const char* name;
    } samples[] = {{0, "A"}, {22, "6"}, {23, "5"}, {36, "Return"}, {51, "Backspace"}, {53, "Escape"},
                   {71, "Keypad Clear"}, {76, "Keypad Enter"}, {92, "Keypad 9"}, {106, "F16"},
                   {114, "Insert"}, {117, "Delete"}, {122, "F1"}, {126, "Up Arrow"}};
    for (const auto& sample : samples) EXPECT_EQ(InputShortcut::keyName(sample.code), sample.name);
}

TEST(InputShortcut, ModifierKeys)
{
    const struct {
        std::uint16_t code;
        std::optional<std::uint64_t> flag;
        const char* name;
        const char* japaneseName;
    } cases[] = {
        {53, std::nullopt, "Key 53", "Key 53"},
        {54, command, "Right Super", "右Super"},
        {55, command, "Left Super", "左Super"},
        {56, shift, "Left Shift", "左Shift"},
        {57, capsLock, "Caps Lock", "Caps Lock"},
        {58, option, "Left Alt", "左Alt"},
        {59, control, "Left Ctrl", "左Ctrl"},
        {60, shift, "Right Shift", "右Shift"},
        {61, option, "Right Alt", "右Alt"},
        {62, control, "Right Ctrl", "右Ctrl"},
        {63, function, "Fn", "Fn"},
        {64, std::nullopt, "Key 64", "Key 64"},
    };
    // modifierFlag gives the left and right keys of a pair the same bit: 58 and 61 both map to
    // option, and 54 and 55 both map to command. 53 and 64 get no flag and only the numbered name.
    for (const auto& c : cases) {
        EXPECT_EQ(InputShortcut::modifierFlag(c.code), c.flag) << c.code;
        EXPECT_EQ(InputShortcut::modifierKeyName(c.code, english()), c.name);
        EXPECT_EQ(InputShortcut::modifierKeyName(c.code, japanese()), c.japaneseName);
    }
    // modifierKeyCodes holds the nine codes from 54 to 63 in order, leaving out Caps Lock's 57.
    const std::array<std::uint16_t, 9> expected{54, 55, 56, 58, 59, 60, 61, 62, 63};
    EXPECT_EQ(InputShortcut::modifierKeyCodes, expected);
}

TEST(InputShortcut, MatchesKeyDownOnExactlyTheRequiredModifiers)
{
    // Only the five modifier bits are compared, and they must match exactly. Caps Lock, other bits
    // in the event, and a Caps Lock bit stored in the shortcut are all ignored, while an extra
    // Shift or a missing Option fails the match.
    const InputShortcut optionSpace{49, option, false};
    const struct {
        InputShortcut shortcut;
        KeyboardEvent event;
        bool matches;
        const char* label;
    } cases[] = {
        {optionSpace, {KeyboardEventType::keyDown, 49, option}, true, "Option+Space"},
        {optionSpace, {KeyboardEventType::keyDown, 49, option | capsLock}, true, "Caps Lock is outside the mask"},
        {optionSpace, {KeyboardEventType::keyDown, 49, option | 0x200000 | 0x40}, true, "other bits too"},
        {optionSpace, {KeyboardEventType::keyDown, 49, option | shift}, false, "Shift is one too many"},
        {optionSpace, {KeyboardEventType::keyDown, 49, 0}, false, "Option is missing"},
        {optionSpace, {KeyboardEventType::keyDown, 0, option}, false, "another key"},
        {{49, option | capsLock, false}, {KeyboardEventType::keyDown, 49, option}, true, "stored Caps Lock bit ignored"},
        {{61, 0, true}, {KeyboardEventType::keyDown, 61, 0}, false, "modifier-only never matches a key-down"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shortcut.matchesKeyDown(c.event), c.matches) << c.label;
}

TEST(InputShortcut, ModifierKeyDownWhenItsFlagIsSet)
{
    // Only the flag bit of the shortcut's own key counts, and other modifier bits are ignored. A
    // key with no flag is never down, and an ordinary shortcut on a modifier key never counts as
    // down.
    const InputShortcut rightOption = InputShortcut::defaultShortcut;
    const struct {
        InputShortcut shortcut;
        std::uint64_t flags;
        bool down;
        const char* label;
    } cases[] = {
        {rightOption, option, true, "Option set"},
        {rightOption, option | command, true, "with another modifier"},
        {rightOption, 0, false, "Option clear"},
        {rightOption, command, false, "another modifier only"},
        {{57, 0, true}, capsLock, true, "Caps Lock has a flag"},
        {{49, 0, true}, ~std::uint64_t{0}, false, "not a modifier key"},
        {{61, 0, false}, option, false, "not modifier-only"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.isModifierKeyDown({KeyboardEventType::flagsChanged, c.shortcut.keyCode, c.flags}), c.down)
            << c.label;
    }
}

} // namespace
} // namespace orvane::hotkey
