/*
 * Checks that the shortcut is stored under "input.shortcut" as compact JSON in a data value, and
 * that it reads back unchanged both from memory and from a property list file. Anything stored
 * that does not decode strictly loads the default shortcut and leaves the stored value untouched.
 * InMemoryUserDefaults serves most cases; PlistUserDefaults is written, synchronized and reopened
 * to cover the file. shortcutFromJson is also tested on its own against JSON shapes that other
 * writers could produce.
 */
#include "hotkey/InputShortcutStorage.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "support/PropertyValuePrinter.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::hotkey {
namespace {

using base::PropertyValue;

// Wraps the text's bytes as a Data value, the form storeShortcut writes.
PropertyValue data(std::string_view text) { return PropertyValue::Data(text.begin(), text.end()); }

TEST(InputShortcutStorage, NothingStoredLoadsTheDefault)
{
    const platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(loadStoredShortcut(defaults), InputShortcut::defaultShortcut);
}

TEST(InputShortcutStorage, StoresCompactJsonAsData)
{
    platform::InMemoryUserDefaults defaults;
    storeShortcut(defaults, InputShortcut::defaultShortcut);
    // The members come in this order with no whitespace; 524288 is 0x80000 written in decimal.
    EXPECT_EQ(defaults.object("input.shortcut"), data(R"({"keyCode":61,"modifiersRawValue":0,"isModifierOnly":true})"));
    storeShortcut(defaults, {49, 0x80000, false});
    EXPECT_EQ(defaults.object("input.shortcut"), data(R"({"keyCode":49,"modifiersRawValue":524288,"isModifierOnly":false})"));
}

TEST(InputShortcutStorage, EveryShortcutComesBackEqual)
{
    // The list includes the largest 16-bit key code with an all-ones 64-bit mask, and a key with
    // no modifiers. Each one is stored over the previous one in the same defaults.
    const InputShortcut shortcuts[] = {
        InputShortcut::defaultShortcut,
        {49, 0x80000, false},
        {0, 0x9E0000, false},
        {65535, std::numeric_limits<std::uint64_t>::max(), true},
        {10, 0, false},
    };
    platform::InMemoryUserDefaults defaults;
    for (const auto& shortcut : shortcuts) {
        storeShortcut(defaults, shortcut);
        // The JSON is streamed so that a failure shows what was written.
        EXPECT_EQ(loadStoredShortcut(defaults), shortcut) << shortcutJson(shortcut);
    }
}

TEST(InputShortcutStorage, SurvivesThePropertyListFile)
{
    const testing::TemporaryDirectory directory;
    const InputShortcut shortcut{49, 0x100000 | 0x20000, false};
    {
        platform::PlistUserDefaults defaults(directory / "defaults.plist");
        storeShortcut(defaults, shortcut);
        // The inner block destroys the first instance before a second one opens the same file, so
        // the loaded value has to come from the file.
        ASSERT_FALSE(defaults.synchronize());
    }
    const platform::PlistUserDefaults reopened(directory / "defaults.plist");
    EXPECT_EQ(loadStoredShortcut(reopened), shortcut);
}

TEST(InputShortcutStorage, AnythingThatDoesNotDecodeLoadsTheDefaultAndStaysAsItIs)
{
    const struct {
        const char* label;
        PropertyValue stored;
    } cases[] = {
        {"a string, not data", R"({"keyCode":49,"modifiersRawValue":524288,"isModifierOnly":false})"},
        {"an integer", 49},
        {"empty data", data("")},
        {"malformed JSON", data(R"({"keyCode":49,)")},
        {"trailing text", data(R"({"keyCode":49,"modifiersRawValue":0,"isModifierOnly":false} x)")},
        {"an array", data("[49,0,false]")},
        {"null", data("null")},
        {"isModifierOnly missing", data(R"({"keyCode":49,"modifiersRawValue":524288})")},
        {"keyCode missing", data(R"({"modifiersRawValue":0,"isModifierOnly":true})")},
        {"modifiersRawValue missing", data(R"({"keyCode":61,"isModifierOnly":true})")},
        {"keyCode out of 16 bits", data(R"({"keyCode":70000,"modifiersRawValue":0,"isModifierOnly":false})")},
        {"keyCode 65536", data(R"({"keyCode":65536,"modifiersRawValue":0,"isModifierOnly":false})")},
        {"negative keyCode", data(R"({"keyCode":-1,"modifiersRawValue":0,"isModifierOnly":false})")},
        {"fractional keyCode", data(R"({"keyCode":49.5,"modifiersRawValue":0,"isModifierOnly":false})")},
        {"keyCode as text", data(R"({"keyCode":"49","modifiersRawValue":0,"isModifierOnly":false})")},
        {"negative modifiers", data(R"({"keyCode":49,"modifiersRawValue":-524288,"isModifierOnly":false})")},
        {"modifiers beyond 64 bits", data(R"({"keyCode":49,"modifiersRawValue":18446744073709551616,"isModifierOnly":false})")},
        {"isModifierOnly as a number", data(R"({"keyCode":61,"modifiersRawValue":0,"isModifierOnly":1})")},
        {"isModifierOnly null", data(R"({"keyCode":61,"modifiersRawValue":0,"isModifierOnly":null})")},
        {"invalid UTF-8", data("{\"keyCode\":49,\"modifiersRawValue\":0,\"isModifierOnly\":false,\"x\":\"\xff\"}")},
    };
    // Each case gets fresh defaults. The second check proves that a failed load leaves the stored
    // value as it was instead of writing the default. Missing members, wrong types, a fraction, a
    // negative value, a keyCode past 65535, modifiers past the 64-bit maximum, trailing text and
    // invalid UTF-8 all fail.
    for (const auto& c : cases) {
        platform::InMemoryUserDefaults defaults;
        defaults.set("input.shortcut", c.stored);
        EXPECT_EQ(loadStoredShortcut(defaults), InputShortcut::defaultShortcut) << c.label;
        EXPECT_EQ(defaults.object("input.shortcut"), c.stored) << c.label;
    }
}

TEST(InputShortcutStorage, DecodesWhatAnyJsonWriterMightProduce)
{
    const struct {
        const char* label;
        const char* json;
        InputShortcut shortcut;
    } cases[] = {
        {"members in another order", R"({"isModifierOnly":false,"modifiersRawValue":524288,"keyCode":49})", {49, 0x80000, false}},
        {"pretty-printed", "{\n  \"keyCode\" : 61,\n  \"modifiersRawValue\" : 0,\n  \"isModifierOnly\" : true\n}", {61, 0, true}},
        {"an extra member", R"({"keyCode":49,"modifiersRawValue":0,"isModifierOnly":false,"note":"x"})", {49, 0, false}},
        {"whole numbers with a fraction", R"({"keyCode":49.0,"modifiersRawValue":5.24288e5,"isModifierOnly":false})", {49, 0x80000, false}},
        {"the largest values", R"({"keyCode":65535,"modifiersRawValue":18446744073709551615,"isModifierOnly":true})",
         {65535, std::numeric_limits<std::uint64_t>::max(), true}},
    };
    // Whole numbers written with a fraction or an exponent are accepted; for example, 5.24288e5 is
    // 524288, which is 0x80000. By contrast, 49.5 in the previous test is rejected.
    for (const auto& c : cases) EXPECT_EQ(shortcutFromJson(c.json), c.shortcut) << c.label;
}

} // namespace
} // namespace orvane::hotkey
