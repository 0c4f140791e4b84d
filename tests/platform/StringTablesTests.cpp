/*
 * Checks how the interface language and its strings are found: the language from the locale
 * variables, string tables read from one JSON file per language with English and then the key
 * itself as fallback, positional %n substitution, the shipped tables, and the search for the
 * resources folder. The fixture writes an English table with three keys and a Japanese one lacking
 * "farewell" into a fresh folder before each test.
 */
#include "platform/json/JsonStringTables.h"
#include "platform/posix/LocaleEnvironment.h"
#include "platform/posix/ResourcesDirectory.h"
#include "support/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvane::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::writeFile;

// Arguments are LC_ALL, LC_MESSAGES and LANG in that order, and the first non-empty one decides;
// its language part is taken in lower case, e.g. de_DE@euro gives de and JA_jp gives ja. C, POSIX,
// C.UTF-8, an empty value and values that are no language code, such as english or a path, give
// en.
TEST(LocaleEnvironment, PicksTheFirstSetVariableAndItsLanguage)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
    };
    const Case cases[] = {
        {"", "", "ja_JP.UTF-8", "ja"},
        {"", "", "en_US.UTF-8", "en"},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "ja"},
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "ja"},
        {"C", "", "ja_JP.UTF-8", "en"}, // LC_ALL=C overrides LANG
        {"", "POSIX", "ja_JP.UTF-8", "en"},
        {"", "", "C.UTF-8", "en"},
        {"", "", "", "en"},
        {"", "", "ja", "ja"},
        {"", "", "JA_jp", "ja"},
        {"", "", "de_DE@euro", "de"},
        {"", "", "fil_PH.UTF-8", "fil"},
        {"", "", "../../etc/passwd", "en"},
        {"", "", "english", "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageFromLocaleVariables(c.lcAll, c.lcMessages, c.lang), c.language)
            << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }
}

TEST(LocaleEnvironment, ReadsTheProcessEnvironment)
{
    // An unset LC_ALL and an empty LC_MESSAGES are both passed over, so LANG decides.
    const ScopedEnvironment lcAll("LC_ALL", std::nullopt);
    const ScopedEnvironment lcMessages("LC_MESSAGES", "");
    const ScopedEnvironment lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(languageFromEnvironment(), "ja");
}

class JsonStringTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(folder / "en.json", R"({"greeting": "Hello", "farewell": "Goodbye", "progress": "Step %1 of %2"})");
        writeFile(folder / "ja.json", R"({"greeting": "こんにちは", "progress": "%2 ステップ中 %1"})");
    }

    TemporaryDirectory folder;
};

TEST_F(JsonStringTablesTest, LooksUpTheLocaleThenEnglishThenTheKey)
{
    // ja.json lacks farewell, so English answers for it; a key in neither table comes back as the
    // key.
    const JsonStringTables japanese(folder.path(), "ja");
    EXPECT_EQ(japanese.language(), "ja");
    EXPECT_EQ(japanese.text("greeting"), "こんにちは");
    EXPECT_EQ(japanese.text("farewell"), "Goodbye");
    EXPECT_EQ(japanese.text("no.such.key"), "no.such.key");

    const JsonStringTables english(folder.path(), "en");
    EXPECT_EQ(english.text("greeting"), "Hello");

    const JsonStringTables french(folder.path(), "fr"); // no fr.json
    EXPECT_EQ(french.text("greeting"), "Hello");
}

TEST_F(JsonStringTablesTest, FormatsPositionalArguments)
{
    const JsonStringTables japanese(folder.path(), "ja");
    // The Japanese pattern puts %2 first, so arguments 2 and 5 come out reversed; an argument may
    // be a number or text.
    EXPECT_EQ(japanese.format("progress", {2, 5}), "5 ステップ中 2");
    const JsonStringTables english(folder.path(), "en");
    EXPECT_EQ(english.format("progress", {2, 5}), "Step 2 of 5");
    // An unknown key is returned as is, without substitution.
    EXPECT_EQ(english.format("no.such.key", {"x"}), "no.such.key");
}

TEST_F(JsonStringTablesTest, BrokenTablesFallBack)
{
    struct Case {
        const char* label;
        const char* japanese;
    };
    // Each case spoils ja.json another way: broken syntax, an array at the root, a number as
    // value, a byte that is no valid UTF-8, an empty file. Every one must fall back to English, as
    // if the file were missing.
    const Case cases[] = {
        {"not JSON", R"({"greeting": "こんにち)"},
        {"not an object", R"(["greeting", "こんにちは"])"},
        {"not text", R"({"greeting": 5})"},
        {"ill-formed UTF-8", "{\"greeting\": \"\xFF\"}"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        writeFile(folder / "ja.json", c.japanese);
        const JsonStringTables tables(folder.path(), "ja");
        EXPECT_EQ(tables.text("greeting"), "Hello") << c.label;
    }

    // With English broken as well, the key is the last fallback.
    writeFile(folder / "en.json", "{ broken");
    const JsonStringTables english(folder.path(), "en");
    EXPECT_EQ(english.text("greeting"), "greeting");
}

TEST_F(JsonStringTablesTest, ReadsOnlyPlainLanguageCodesFromTheFolder)
{
    writeFile(folder / "sub" / "en.json", R"({"greeting": "Hello"})");
    writeFile(folder / "evil.json", R"({"greeting": "outside"})");
    // "../evil" would name evil.json one folder up; it is refused as a language, the table falls
    // back to en, and only sub/en.json is read.
    const JsonStringTables tables(folder / "sub", "../evil");
    EXPECT_EQ(tables.language(), "en");
    EXPECT_EQ(tables.text("greeting"), "Hello");
}

TEST(StringTables, SubstitutesPositionalArguments)
{
    struct Case {
        const char* pattern;
        std::string expected;
    };
    // %n counts arguments from 1, and %% is a literal percent sign. %3 past the two arguments, %0,
    // a lone % and %x stay as written, and %12 is taken as argument twelve, missing here, rather
    // than %1 followed by 2.
    const Case cases[] = {
        {"%1 and %2", "one and 2"},
        {"%2 before %1", "2 before one"},
        {"%1%1", "oneone"},
        {"100%% sure", "100% sure"},
        {"%3 is missing", "%3 is missing"},
        {"%0 and %", "%0 and %"},
        {"%x", "%x"},
        {"%12", "%12"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(substituteArguments(c.pattern, {"one", 2}), c.expected) << c.pattern;
    }
    // With ten arguments, %10 is read as two digits and gives "ten".
    EXPECT_EQ(substituteArguments("%10/%1", {1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"}), "ten/1");
}

TEST(StringTables, ShippedTablesAreFlatObjectsOfText)
{
    const char* sourceDir = std::getenv("ORVANE_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr) << "run through ctest, which sets ORVANE_SOURCE_DIR";
    const auto folder = std::filesystem::path(sourceDir) / "resources" / "strings";
    for (const char* name : {"en.json", "ja.json"}) {
        std::ifstream stream(folder / name);
        ASSERT_TRUE(stream) << name;
        // Parsing without exceptions returns a discarded value on bad JSON, which fails is_object
        // below instead of throwing.
        const auto json = nlohmann::json::parse(stream, nullptr, false);
        ASSERT_TRUE(json.is_object()) << name;
        for (const auto& [key, value] : json.items()) EXPECT_TRUE(value.is_string()) << name << ": " << key;
    }
}

// resourcesDirectory(configured, executable): a non-empty configured folder wins as given; an
// executable in the build's output folder, also when reached through a symlink, gets the source
// tree's resources; otherwise share/orvane/resources under the executable's prefix must exist.
TEST(ResourcesDirectory, ConfiguredThenInstalledThenSourceTreeOnlyFromTheBuild)
{
    TemporaryDirectory prefix;
    const auto executable = prefix / "bin" / "orvane";
    const auto installed = prefix / "share" / "orvane" / "resources";
    EXPECT_EQ(resourcesDirectory("/opt/res", executable), "/opt/res");
    EXPECT_EQ(resourcesDirectory("", buildOutputDirectory() / "orvane"), sourceResourcesDirectory());
    std::filesystem::create_directory_symlink(buildOutputDirectory(), prefix / "linked-build");
    EXPECT_EQ(resourcesDirectory("", prefix / "linked-build" / "orvane"), sourceResourcesDirectory());
    EXPECT_TRUE(std::filesystem::exists(sourceResourcesDirectory() / "strings" / "en.json"));

    // Neither installed resources nor the build's folder: an error that names the missing folder,
    // never the source tree.
    try {
        (void)resourcesDirectory("", executable);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The message names the installed path it looked for, below the temporary prefix.
        EXPECT_EQ(std::string(e.what()), "the resources folder " + installed.string() + " is missing");
    }
    // An empty executable path is an error as well.
    EXPECT_THROW((void)resourcesDirectory("", {}), std::runtime_error);

    std::filesystem::create_directories(installed);
    // Once the installed folder exists, it is the answer.
    EXPECT_EQ(resourcesDirectory("", executable), installed);

    const ScopedEnvironment configured("ORVANE_RESOURCES_DIR", "/somewhere/else");
    // With no arguments, ORVANE_RESOURCES_DIR is read as the configured folder.
    EXPECT_EQ(resourcesDirectory(), "/somewhere/else");
}

} // namespace
} // namespace orvane::platform
