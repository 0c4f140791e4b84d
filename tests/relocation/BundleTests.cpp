/*
 * Tests for the bundle helpers. bundleVersion reads CFBundleVersion as a whole signed 64-bit
 * integer. targetBundleName picks the name of the installed copy. Bundle::at reads a folder's
 * Contents/Info.plist. The table tests run every case through the function and stream the input
 * into the failure message, so a failing row names itself.
 */
#include "relocation/Bundle.h"

#include "RelocationFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using base::PropertyValue;
using testing::TemporaryDirectory;

// Only the information dictionary varies between the version cases; the fixed path plays no part
// in them.
Bundle bundleWithInfo(PropertyValue::Dictionary info)
{
    return Bundle("/Applications/Orvane.app", std::move(info));
}

// The table pins the accepted form: at most one leading sign, decimal digits only, no surrounding
// whitespace, and a value inside int64. 9223372036854775807 is the int64 maximum, so one more
// yields 0. A non-text value or a missing key also yields 0.
TEST(BundleVersion, IsAWholeSignedIntegerTextOrZero)
{
    struct Case {
        std::optional<PropertyValue> value;
        std::int64_t version;
    };
    const Case cases[] = {
        {PropertyValue("42"), 42},
        {PropertyValue("+7"), 7},
        {PropertyValue("-3"), -3},
        {PropertyValue("007"), 7},
        {PropertyValue("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {PropertyValue("9223372036854775808"), 0}, // out of range
        {PropertyValue("1.2"), 0},
        {PropertyValue(""), 0},
        {PropertyValue("+"), 0},
        {PropertyValue("+-3"), 0},
        {PropertyValue("--3"), 0},
        {PropertyValue(" 5"), 0},
        {PropertyValue("5 "), 0},
        {PropertyValue("12abc"), 0},
        {PropertyValue(std::int64_t{12}), 0}, // not text
        {std::nullopt, 0},
    };
    for (const auto& c : cases) {
        PropertyValue::Dictionary info;
        if (c.value) info.emplace("CFBundleVersion", *c.value);
        // A missing value and a non-text value both print as "(not text)".
        const auto* text = c.value ? c.value->get<std::string>() : nullptr;
        EXPECT_EQ(bundleVersion(bundleWithInfo(info)), c.version) << (text ? *text : "(not text)");
    }
}

// The name is trimmed of whitespace, including newlines and U+3000, and gets ".app" appended; an
// existing ".app" is kept, giving "Orvane.app.app". A blank or absent name falls back to the
// source's last path component, even with a trailing slash. Each '/' and ':' becomes '-'.
TEST(TargetBundleName, TrimsFallsBackToTheFileNameAndReplacesSeparators)
{
    struct Case {
        std::optional<std::string> name;
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"Orvane", "/Users/me/Downloads/Orvane 2.app", "Orvane.app"},
        {"  Orvane\n", "/x/Other.app", "Orvane.app"},
        {"   ", "/Users/me/Downloads/Orvane 2.app", "Orvane 2.app"},
        {std::nullopt, "/Users/me/Downloads/Orvane.app", "Orvane.app"},
        {"", "/Users/me/Downloads/My.Tool.app/", "My.Tool.app"},
        {"A/B:C", "/x/y.app", "A-B-C.app"},
        {"Orvane.app", "/x/y.app", "Orvane.app.app"},
        {"\u3000オルヴェイン\u3000", "/x/y.app", "オルヴェイン.app"},
    };
    for (const auto& c : cases) EXPECT_EQ(targetBundleName(c.name, c.source), c.target) << c.source;
}

// Fixtures cover a valid bundle, a folder with no Info.plist, an unparseable plist, a plist whose
// root is an array, and a plain file named like a bundle.
TEST(Bundle, ReadsTheInformationDictionaryOfAFolder)
{
    const TemporaryDirectory folder;
    fixtures::writeBundle(folder / "Orvane.app", "app.orvane.Orvane", PropertyValue("12"), "Orvane");
    fs::create_directories(folder / "Empty.app");
    fixtures::writeFile(folder / "Broken.app" / "Contents" / "Info.plist", "not a property list");
    fixtures::writeFile(folder / "List.app" / "Contents" / "Info.plist",
                        base::xmlPropertyList(PropertyValue::Array{PropertyValue("x")}));
    fixtures::writeFile(folder / "File.app", "a file");

    const auto bundle = Bundle::at(folder / "Orvane.app");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "app.orvane.Orvane");
    EXPECT_EQ(bundle->name(), "Orvane");
    EXPECT_EQ(bundleVersion(*bundle), 12);

    // The three folders without usable information still count as bundles but report no
    // identifier.
    for (const char* name : {"Empty.app", "Broken.app", "List.app"}) {
        const auto withoutInfo = Bundle::at(folder / name);
        ASSERT_TRUE(withoutInfo) << name;
        EXPECT_EQ(withoutInfo->identifier(), std::nullopt) << name;
    }
    EXPECT_FALSE(Bundle::at(folder / "File.app"));
    EXPECT_FALSE(Bundle::at(folder / "Missing.app"));
    EXPECT_TRUE(hasBundleIdentifier(folder / "Orvane.app", "app.orvane.Orvane"));
    EXPECT_FALSE(hasBundleIdentifier(folder / "Orvane.app", "app.orvane.Other"));
    // An empty identifier does not match a bundle that has no identifier.
    EXPECT_FALSE(hasBundleIdentifier(folder / "Empty.app", ""));
}

} // namespace
} // namespace orvane::relocation
