/*
 * Checks the filler removal settings: the mode's raw strings, the assistant status value, the
 * fifteen built-in entries and the JSON coding of entry lists. It also checks the provider that
 * loads and saves the on/off switch and the entry list in a user-defaults store. On load, an
 * absent or undecodable list yields the built-in list without being written back, while a stored
 * empty list stays empty. Saving writes the switch as a boolean and the encoded list as data, and
 * skips the list when it cannot be encoded. The last test repeats a save and load through a
 * property-list file reopened from disk.
 */
#include "filler/FillerAssistantStatus.h"
#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "FillerPrinters.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "support/PropertyValuePrinter.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvane::filler {
namespace {

using platform::InMemoryUserDefaults;
using base::PropertyValue;
using Provider = UserDefaultsFillerRemovalConfigurationProvider;

// Every literal passed here must parse; the result's value is read without a check.
base::Uuid uuid(const char* text)
{
    return base::Uuid::parse(text).value();
}

// The bytes of text as a data value, the form in which the provider stores its encoded list,
// distinct from a string value holding the same characters.
PropertyValue::Data data(std::string_view text)
{
    return PropertyValue::Data(text.begin(), text.end());
}

// The raw values are exact: a change of case, surrounding spaces, an empty string or an unknown
// word all fail to parse.
TEST(FillerRemovalMode, ConvertsToAndFromItsRawValue)
{
    EXPECT_THAT(allFillerRemovalModes, ::testing::ElementsAre(FillerRemovalMode::always, FillerRemovalMode::contextual));
    for (const FillerRemovalMode mode : allFillerRemovalModes) {
        EXPECT_EQ(fillerRemovalModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(FillerRemovalMode::always), "always");
    EXPECT_EQ(rawValue(FillerRemovalMode::contextual), "contextual");
    for (const char* other : {"", "Always", " always", "always ", "sometimes"}) {
        EXPECT_EQ(fillerRemovalModeFromRawValue(other), std::nullopt) << other;
    }
}

// Equality compares availability and, when unavailable, the reason too.
TEST(FillerAssistantStatus, ComparesCaseAndReason)
{
    using enum FillerAssistantUnavailableReason;
    EXPECT_TRUE(FillerAssistantStatus::available().isAvailable());
    EXPECT_EQ(FillerAssistantStatus::available().unavailableReason(), std::nullopt);
    const auto notReady = FillerAssistantStatus::unavailable(modelNotReady);
    EXPECT_FALSE(notReady.isAvailable());
    EXPECT_EQ(notReady.unavailableReason(), modelNotReady);
    EXPECT_EQ(notReady, FillerAssistantStatus::unavailable(modelNotReady));
    EXPECT_NE(notReady, FillerAssistantStatus::unavailable(deviceNotEligible));
    EXPECT_NE(notReady, FillerAssistantStatus::available());
}

// Ten always entries, then five contextual ones, in this order and with these identifiers. The
// second check shows entries() returns the same object on every call, so a held reference stays
// valid.
TEST(FillerRemovalDefaults, HoldsTheFifteenBuiltInEntriesWithTheirFixedIdentifiers)
{
    using enum FillerRemovalMode;
    const std::vector<FillerEntry> expected{
        {uuid("6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1"), "えー", always},
        {uuid("7A864315-67D6-4936-9AEE-7416BC1B68AE"), "えーと", always},
        {uuid("5EB316B0-F52C-42AE-9F9A-8E3F0E79A886"), "えーっと", always},
        {uuid("D992B39D-0C0A-44F1-BAE5-5AD78759BA4D"), "えっと", always},
        {uuid("4F3D7A61-446F-42B5-B82A-F4D35C31F6D7"), "あー", always},
        {uuid("C14F23B7-859D-4317-9001-4A5A9E347D88"), "あのー", always},
        {uuid("70CE9DD2-BB82-4F88-B89A-D93015A9C8D1"), "そのー", always},
        {uuid("921604A2-A296-4D94-8B32-72530C190D7A"), "うーん", always},
        {uuid("B4E40749-B81B-49AC-91A0-BF5E8FB04B79"), "うー", always},
        {uuid("6779F458-09F7-461E-A2B1-B13F77C20426"), "んー", always},
        {uuid("A5B370D3-B62F-4E8E-8170-7D90B6AD2859"), "まあ", contextual},
        {uuid("B1E79870-1E8A-4862-BA27-4FB59B063C1E"), "その", contextual},
        {uuid("D623927E-9E77-438C-98AD-59D0A5E89885"), "あの", contextual},
        {uuid("F4D71A64-BE17-4BF5-903A-4A02A01570A8"), "なんか", contextual},
        {uuid("FB6D5260-C91C-45FD-B443-D905FBA5624A"), "ちょっと", contextual},
    };
    EXPECT_EQ(FillerRemovalDefaults::entries(), expected);
    EXPECT_EQ(&FillerRemovalDefaults::entries(), &FillerRemovalDefaults::entries());
}

// Ids are written in upper case whatever case they were parsed from, quotes in text are escaped,
// keys keep the order id, text, mode, and there is no whitespace. An empty list encodes as [], and
// the built-in list round-trips unchanged.
TEST(FillerEntryCoding, WritesCompactJsonWithIdTextModeInThatOrder)
{
    const std::vector<FillerEntry> entries{
        {uuid("6ef8b8bd-01df-46aa-94f2-28ebd90c39a1"), "えー", FillerRemovalMode::always},
        {uuid("A5B370D3-B62F-4E8E-8170-7D90B6AD2859"), "ま\"あ", FillerRemovalMode::contextual},
    };
    EXPECT_EQ(encodeFillerEntries(entries),
              R"([{"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"always"},)"
              R"({"id":"A5B370D3-B62F-4E8E-8170-7D90B6AD2859","text":"ま\"あ","mode":"contextual"}])");
    EXPECT_EQ(encodeFillerEntries({}), "[]");
    EXPECT_EQ(decodeFillerEntries(encodeFillerEntries(FillerRemovalDefaults::entries()).value()),
              FillerRemovalDefaults::entries());
}

// A single text byte that is not valid UTF-8 makes encoding of the whole list return nullopt.
TEST(FillerEntryCoding, CannotEncodeTextThatIsNotUtf8)
{
    const std::vector<FillerEntry> entries{{base::Uuid::random(), "\xFF", FillerRemovalMode::always}};
    EXPECT_EQ(encodeFillerEntries(entries), std::nullopt);
}

// Decoding takes keys in any order, a lower-case identifier and surrounding whitespace, and skips
// unknown keys such as note.
TEST(FillerEntryCoding, ReadsKeysInAnyOrderEitherCaseOfIdentifierAndIgnoresUnknownKeys)
{
    const auto decoded = decodeFillerEntries(
        R"([{"mode":"contextual","text":"あの","id":"d623927e-9e77-438c-98ad-59d0a5e89885","note":1}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<FillerEntry>{{uuid("D623927E-9E77-438C-98AD-59D0A5E89885"), "あの",
                                                   FillerRemovalMode::contextual}}));
    EXPECT_EQ(decodeFillerEntries(" [ ] "), std::vector<FillerEntry>{});
}

// One bad entry after a good one rejects the list: an unknown or differently cased mode, a missing
// key, a malformed or unhyphenated id, a text that is not a string, or an element that is not an
// object. The second loop rejects input that is not exactly one JSON array, including trailing
// text, an unclosed array, a string holding [] and an array with invalid UTF-8.
TEST(FillerEntryCoding, OneBadEntryMakesTheWholeListUndecodable)
{
    const std::string good = R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"always"})";
    for (const std::string bad : {
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"sometimes"})",
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー"})",
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","mode":"always"})",
             R"({"text":"えー","mode":"always"})",
             R"({"id":"not-a-uuid","text":"えー","mode":"always"})",
             R"({"id":"6EF8B8BD01DF46AA94F228EBD90C39A1","text":"えー","mode":"always"})",
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":7,"mode":"always"})",
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":null,"mode":"always"})",
             R"({"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"ALWAYS"})",
             R"("えー")",
             R"(null)",
         }) {
        EXPECT_EQ(decodeFillerEntries("[" + good + "," + bad + "]"), std::nullopt) << bad;
    }
    for (const std::string& notAList : std::vector<std::string>{"", "{}", good, "[" + good + "] x", "[" + good, "\"[]\"", "[\"\xFF\"]"}) {
        EXPECT_EQ(decodeFillerEntries(notAList), std::nullopt) << notAList;
    }
}

// With nothing stored, removal is on and the built-in list is used, yet the store stays empty, so
// the built-in list is read from code on every load until something is saved.
TEST(UserDefaultsFillerRemovalConfigurationProvider, FreshStoreIsOnWithTheBuiltInListAndStaysUnwritten)
{
    const auto defaults = std::make_shared<InMemoryUserDefaults>();
    const Provider provider(defaults);
    EXPECT_EQ(provider.loadConfiguration(), (FillerRemovalConfiguration{true, FillerRemovalDefaults::entries()}));
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

// A stored empty list decodes and stays empty; only an undecodable list falls back to the built-in
// one.
TEST(UserDefaultsFillerRemovalConfigurationProvider, AStoredEmptyListStaysEmpty)
{
    const auto defaults = std::make_shared<InMemoryUserDefaults>();
    defaults->set(Provider::entriesKey, data("[]"));
    EXPECT_EQ(Provider(defaults).loadConfiguration().entries, std::vector<FillerEntry>{});
}

// Undecodable values include a list with an unknown mode, text that is not JSON, and values of the
// wrong type: a string, an array or a number. Each yields the built-in list and leaves the stored
// value as it was.
TEST(UserDefaultsFillerRemovalConfigurationProvider, AnUndecodableListFallsBackToTheBuiltInListWithoutWritingIt)
{
    const std::string sometimes = R"([{"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"sometimes"}])";
    const PropertyValue stored[] = {
        data(sometimes),
        data("not json"),
        PropertyValue("[]"), // a string, not data
        PropertyValue(PropertyValue::Array{}),
        PropertyValue(1),
    };
    for (const auto& value : stored) {
        const auto defaults = std::make_shared<InMemoryUserDefaults>();
        defaults->set(Provider::entriesKey, value);
        EXPECT_EQ(Provider(defaults).loadConfiguration().entries, FillerRemovalDefaults::entries());
        EXPECT_EQ(defaults->object(Provider::entriesKey), value);
    }
}

// The switch follows the store's boolean reading: numbers are true when non-zero, YES and NO map
// as named, an empty string is false, and a data value is false even when it holds 1.
TEST(UserDefaultsFillerRemovalConfigurationProvider, ReadsTheSwitchAsTheStoreReadsABoolean)
{
    const std::pair<PropertyValue, bool> cases[] = {
        {false, false}, {true, true}, {0, false}, {2, true}, {0.0, false},
        {"NO", false},  {"YES", true}, {"", false}, {data("1"), false},
    };
    for (const auto& [value, isEnabled] : cases) {
        const auto defaults = std::make_shared<InMemoryUserDefaults>();
        defaults->set(Provider::isEnabledKey, value);
        EXPECT_EQ(Provider(defaults).loadConfiguration().isEnabled, isEnabled) << ::testing::PrintToString(value);
    }
}

// The provider created before the save sees each new value, so it reads the store at every load
// rather than once at construction.
TEST(UserDefaultsFillerRemovalConfigurationProvider, SavesBothKeysAndReadsTheStoreAtEveryCall)
{
    const auto defaults = std::make_shared<InMemoryUserDefaults>();
    const Provider provider(defaults);
    const std::vector<FillerEntry> entries{{uuid("D623927E-9E77-438C-98AD-59D0A5E89885"), "あの", FillerRemovalMode::always}};

    Provider::save(false, entries, *defaults);

    EXPECT_EQ(defaults->object(Provider::isEnabledKey), PropertyValue(false));
    EXPECT_EQ(defaults->object(Provider::entriesKey),
              PropertyValue(data(R"([{"id":"D623927E-9E77-438C-98AD-59D0A5E89885","text":"あの","mode":"always"}])")));
    EXPECT_EQ(provider.loadConfiguration(), (FillerRemovalConfiguration{false, entries}));

    Provider::save(true, {}, *defaults);
    EXPECT_EQ(provider.loadConfiguration(), (FillerRemovalConfiguration{true, {}}));
}

// When the list cannot be encoded, the switch is still written and the previously stored list,
// here empty, is kept.
TEST(UserDefaultsFillerRemovalConfigurationProvider, AListThatCannotBeEncodedIsNotSavedButTheSwitchIs)
{
    const auto defaults = std::make_shared<InMemoryUserDefaults>();
    Provider::save(true, {}, *defaults);
    const std::vector<FillerEntry> unencodable{{base::Uuid::random(), "\xC3", FillerRemovalMode::always}};

    Provider::save(false, unencodable, *defaults);

    EXPECT_EQ(Provider(defaults).loadConfiguration(), (FillerRemovalConfiguration{false, {}}));
}

// The first store goes out of scope before the file is reopened, so the second store's load reads
// only what reached the file.
TEST(UserDefaultsFillerRemovalConfigurationProvider, RoundTripsThroughThePropertyListFile)
{
    const testing::TemporaryDirectory directory;
    const std::vector<FillerEntry> entries{
        {base::Uuid::random(), "えーと", FillerRemovalMode::always},
        {base::Uuid::random(), "なんか", FillerRemovalMode::contextual},
    };
    {
        platform::PlistUserDefaults defaults(directory / "defaults.plist");
        Provider::save(false, entries, defaults);
    }
    const auto reopened = std::make_shared<platform::PlistUserDefaults>(directory / "defaults.plist");
    EXPECT_EQ(Provider(reopened).loadConfiguration(), (FillerRemovalConfiguration{false, entries}));
}

} // namespace
} // namespace orvane::filler
