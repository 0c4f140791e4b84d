/*
 * Checks the two input timings' raw strings and how they are kept in user defaults. Raw values
 * convert both ways exactly, and any string differing in case, length or spacing maps to nothing.
 * Loading yields streaming only for the exact stored string; nothing stored, other strings,
 * numbers, booleans and an array holding the string all load as batch. Storing writes the raw
 * string under settings.inputTiming.
 */
#include "pipeline/InputTiming.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace orvane::pipeline {
namespace {

TEST(InputTiming, ConvertsToAndFromItsRawValueExactly)
{
    EXPECT_EQ(rawValue(InputTiming::batch), "batch");
    EXPECT_EQ(rawValue(InputTiming::streaming), "streaming");
    // Every listed timing must survive a round trip through its raw string.
    for (const InputTiming timing : allInputTimings) EXPECT_EQ(inputTimingFromRawValue(rawValue(timing)), timing);
    // Near misses, including the empty string and a leading space, must all be rejected.
    for (const char* raw : {"Streaming", "BATCH", "stream", " streaming", "", "live"})
        EXPECT_EQ(inputTimingFromRawValue(raw), std::nullopt) << '"' << raw << '"';
}

TEST(InputTiming, ListsBatchFirst)
{
    // The order of allInputTimings is fixed, with batch first.
    EXPECT_EQ(allInputTimings[0], InputTiming::batch);
    EXPECT_EQ(allInputTimings[1], InputTiming::streaming);
}

TEST(InputTiming, LoadsStreamingOnlyForTheExactStoredString)
{
    struct Case {
        const char* name;
        std::optional<base::PropertyValue> stored;
        InputTiming expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, InputTiming::batch},
        {"streaming", "streaming", InputTiming::streaming},
        {"batch", "batch", InputTiming::batch},
        {"other letter case", "Streaming", InputTiming::batch},
        {"shortened", "stream", InputTiming::batch},
        {"surrounding space", "streaming ", InputTiming::batch},
        {"a number", 1, InputTiming::batch},
        {"a boolean", true, InputTiming::batch},
        {"an array holding the string", base::PropertyValue::Array{"streaming"}, InputTiming::batch},
    };
    for (const auto& c : cases) {
        platform::InMemoryUserDefaults defaults;
        // The nothing-stored row leaves the key unset rather than storing an empty value.
        if (c.stored) defaults.set(inputTimingDefaultsKey, *c.stored);
        EXPECT_EQ(loadInputTiming(defaults), c.expected) << c.name;
    }
}

TEST(InputTiming, StoresTheRawValueString)
{
    platform::InMemoryUserDefaults defaults;
    storeInputTiming(defaults, InputTiming::streaming);
    // Reads the key by its literal name, pinning the name storeInputTiming writes under.
    EXPECT_EQ(defaults.object("settings.inputTiming"), base::PropertyValue("streaming"));
    EXPECT_EQ(loadInputTiming(defaults), InputTiming::streaming);
    // Storing batch replaces the earlier streaming value.
    storeInputTiming(defaults, InputTiming::batch);
    EXPECT_EQ(defaults.object("settings.inputTiming"), base::PropertyValue("batch"));
    EXPECT_EQ(loadInputTiming(defaults), InputTiming::batch);
}

} // namespace
} // namespace orvane::pipeline
