/*
 * Tests InMemoryUserDefaults: how each typed reader converts a stored PropertyValue, what missing
 * keys read as, replacing and removing values, refusing text that is not valid UTF-8 or holds NUL,
 * and use from several threads. The main table stores each value in turn under one key. It then
 * checks the boolean, integer, double and string readings against expected results. Containers and
 * data only read back through their own readers.
 */
#include "platform/still/InMemoryUserDefaults.h"
#include "support/PropertyValuePrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane::platform {
namespace {

// The integer reading saturates to these bounds when a number or digit string is out of range.
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// One stored value and its four expected readings; string is nullopt where that kind has no text
// form.
struct Reading {
    const char* label;
    base::PropertyValue value;
    bool boolean;
    std::int64_t integer;
    double doubleValue;
    std::optional<std::string> string;
};

TEST(UserDefaultsReadings, ConvertLikeFoundation)
{
    // Numbers: integer readings truncate toward zero (-2.9 gives -2) and saturate (1e30 gives
    // int64 max). Strings: boolean is true for text starting with Y or T in either case, or for a
    // nonzero integer prefix. So ".5" is false but reads as 0.5 as a double, and "1e400" reads as
    // integer 1 but double HUGE_VAL. The integer prefix skips leading white space, including
    // U+3000. "inf" parses as no number at all.
    const Reading readings[] = {
        {"true", true, true, 1, 1, "1"},
        {"false", false, false, 0, 0, "0"},
        {"0", 0, false, 0, 0, "0"},
        {"-3", -3, true, -3, -3, "-3"},
        {"int64 max", int64Max, true, int64Max, 9223372036854775807.0, "9223372036854775807"},
        {"0.0", 0.0, false, 0, 0, "0"},
        {"0.5", 0.5, true, 0, 0.5, "0.5"},
        {"-2.9", -2.9, true, -2, -2.9, "-2.9"},
        {"1e30", 1e30, true, int64Max, 1e30, "1e+30"},
        {"-1e30", -1e30, true, int64Min, -1e30, "-1e+30"},
        {"YES", "YES", true, 0, 0, "YES"},
        {"yes", "yes", true, 0, 0, "yes"},
        {"true text", "true", true, 0, 0, "true"},
        {"TRUE", "TRUE", true, 0, 0, "TRUE"},
        {"NO", "NO", false, 0, 0, "NO"},
        {"false text", "false", false, 0, 0, "false"},
        {"1 text", "1", true, 1, 1, "1"},
        {"0 text", "0", false, 0, 0, "0"},
        {"007", "007", true, 7, 7, "007"},
        {"000", "000", false, 0, 0, "000"},
        {" 42abc", " 42abc", true, 42, 42, " 42abc"},
        {"-7.5", "-7.5", true, -7, -7.5, "-7.5"},
        {"+3", "+3", true, 3, 3, "+3"},
        {".5", ".5", false, 0, 0.5, ".5"},
        {"ideographic space", "\u3000 12", true, 12, 12, "\u3000 12"},
        {"empty", "", false, 0, 0, ""},
        {"maybe", "maybe", false, 0, 0, "maybe"},
        {"inf", "inf", false, 0, 0, "inf"},
        {"huge", "99999999999999999999", true, int64Max, 1e20, "99999999999999999999"},
        {"huge negative", "-99999999999999999999", true, int64Min, -1e20, "-99999999999999999999"},
        {"overflowing real", "1e400", true, 1, HUGE_VAL, "1e400"},
        {"underflowing real", "1e-400", true, 1, 0, "1e-400"},
        {"underflowing digits", "0." + std::string(400, '0') + "1", false, 0, 0, "0." + std::string(400, '0') + "1"},
        {"data", base::PropertyValue::Data{1}, false, 0, 0, std::nullopt},
        {"array", base::PropertyValue::Array{1}, false, 0, 0, std::nullopt},
        {"dictionary", base::PropertyValue::Dictionary{{"a", 1}}, false, 0, 0, std::nullopt},
    };
    // One instance is reused: each set replaces the previous row's value under "key".
    InMemoryUserDefaults defaults;
    for (const auto& reading : readings) {
        defaults.set("key", reading.value);
        EXPECT_EQ(defaults.boolean("key"), reading.boolean) << reading.label;
        EXPECT_EQ(defaults.integer("key"), reading.integer) << reading.label;
        // Doubles are compared exactly; HUGE_VAL equals the infinity the overflowing string must
        // yield.
        EXPECT_EQ(defaults.doubleValue("key"), reading.doubleValue) << reading.label;
        EXPECT_EQ(defaults.string("key"), reading.string) << reading.label;
    }
}

TEST(UserDefaultsReadings, MissingKeysReadAsNothing)
{
    // A const instance: every reader works without a mutable store.
    const InMemoryUserDefaults defaults;
    EXPECT_FALSE(defaults.object("missing"));
    EXPECT_FALSE(defaults.boolean("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0);
    EXPECT_FALSE(defaults.string("missing"));
    EXPECT_FALSE(defaults.data("missing"));
    EXPECT_FALSE(defaults.array("missing"));
    EXPECT_FALSE(defaults.dictionary("missing"));
}

TEST(UserDefaultsReadings, NaNIsTrueButNoInteger)
{
    InMemoryUserDefaults defaults;
    defaults.set("nan", std::numeric_limits<double>::quiet_NaN());
    // NaN is not zero, so it reads as true; it has no integer value, so that reading is 0; its
    // text is "nan".
    EXPECT_TRUE(defaults.boolean("nan"));
    EXPECT_EQ(defaults.integer("nan"), 0);
    EXPECT_TRUE(std::isnan(defaults.doubleValue("nan")));
    EXPECT_EQ(defaults.string("nan"), "nan");
}

TEST(UserDefaultsReadings, ContainersAndDataReadOnlyAsThemselves)
{
    InMemoryUserDefaults defaults;
    const base::PropertyValue::Data bytes{0x7B, 0x00, 0xFF};
    defaults.set("data", bytes);
    // A string that looks like JSON is still text, so it has no data reading.
    defaults.set("text", "{}");
    defaults.set("array", base::PropertyValue::Array{1, "two"});
    defaults.set("dictionary", base::PropertyValue::Dictionary{{"a", true}});

    EXPECT_EQ(defaults.data("data"), bytes);
    EXPECT_FALSE(defaults.data("text"));
    EXPECT_FALSE(defaults.string("data"));
    EXPECT_EQ(defaults.array("array"), (base::PropertyValue::Array{1, "two"}));
    EXPECT_FALSE(defaults.array("dictionary"));
    EXPECT_EQ(defaults.dictionary("dictionary"), (base::PropertyValue::Dictionary{{"a", true}}));
    EXPECT_FALSE(defaults.dictionary("array"));
    // object returns the stored value whatever its kind.
    EXPECT_EQ(defaults.object("data"), base::PropertyValue(bytes));
}

TEST(UserDefaults, SetReplacesAndRemoveDeletes)
{
    InMemoryUserDefaults defaults;
    defaults.set("a", 1);
    defaults.set("a", "one");
    EXPECT_EQ(defaults.object("a"), base::PropertyValue("one"));
    defaults.remove("a");
    // Removing a key that was never set is not an error.
    defaults.remove("never.set");
    EXPECT_FALSE(defaults.object("a"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST(UserDefaults, RejectsTextThatNoPropertyListCanHold)
{
    InMemoryUserDefaults defaults;
    // Keys are checked too: ill-formed UTF-8 and embedded NUL both throw. Nested strings inside
    // arrays and dictionary keys are checked as well.
    EXPECT_THROW(defaults.set("bad\xFF", 1), std::invalid_argument);
    EXPECT_THROW(defaults.set(std::string("nul\0key", 7), 1), std::invalid_argument);
    EXPECT_THROW(defaults.set("k", std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_THROW(defaults.set("k", base::PropertyValue::Array{"ok", "\xC0\xAF"}), std::invalid_argument);
    EXPECT_THROW(defaults.set("k", base::PropertyValue::Dictionary{{"\xFF", 1}}), std::invalid_argument);
    // remove validates its key the same way set does.
    EXPECT_THROW(defaults.remove("bad\xFF"), std::invalid_argument);
    // None of the failed sets stored anything.
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    // Bytes are data, not text: anything goes.
    defaults.set("k", base::PropertyValue::Data{0x00, 0xFF});
    EXPECT_TRUE(defaults.data("k"));
}

TEST(UserDefaults, InMemoryStoreServesSeveralThreads)
{
    InMemoryUserDefaults defaults;
    std::vector<std::thread> threads;
    // Four threads each write 200 distinct keys while also taking snapshots; 4 × 200 = 800 entries
    // at the end shows no write was lost.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                defaults.set(key, i);
                // No other thread writes this key, so the read must see this thread's own value.
                EXPECT_EQ(defaults.integer(key), i);
                (void)defaults.dictionaryRepresentation();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 800u);
}

} // namespace
} // namespace orvane::platform
