/*
 * Runs the orvane command-line tool's shortcut subcommand as a separate process and checks its
 * exit codes, its printed output and the settings file it writes. Each test gets a fresh temporary
 * directory as its configuration home, so a shortcut set in one test never reaches another. `show`
 * prints a readable label line followed by the stored shortcut as JSON, and `set` takes that JSON
 * and prints nothing.
 */
#include "support/Files.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::hotkey {
namespace {

using Arguments = std::vector<std::string>;

class ShortcutCommand : public ::testing::Test {
protected:
    // Runs `orvane shortcut ARGUMENTS` with the test's own settings folder.
    [[nodiscard]] orvane::testing::RunOutcome orvaneShortcut(const Arguments& arguments) const
    {
        Arguments command{"shortcut"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // XDG_CONFIG_HOME points at the temporary directory, so the shortcut is stored there and
        // starts out unset. LC_ALL is read from `language` at each call, so changing the field
        // affects only later runs.
        return orvane::testing::runOrvane(command, {},
                                          {{"XDG_CONFIG_HOME", config.path().string()}, {"LC_ALL", language}});
    }

    orvane::testing::TemporaryDirectory config;
    // The C locale gives the untranslated labels that most checks expect, and a test that switches
    // language sets it back before its next check.
    std::string language = "C";
};

TEST_F(ShortcutCommand, ShowsTheDefaultUntilOneIsSet)
{
    // With nothing stored yet, the output is the default shortcut: its label line, then its JSON.
    const auto shown = orvaneShortcut({"show"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "Right Alt\n{\"keyCode\":61,\"modifiersRawValue\":0,\"isModifierOnly\":true}\n");
    language = "ja_JP.UTF-8";
    const auto japanese = orvaneShortcut({"show"}).output;
    // Only the first line is compared, because the Japanese locale changes the label line and this
    // check ignores the JSON line.
    EXPECT_EQ(japanese.substr(0, japanese.find('\n')), "右Alt");
    language = "C";

    const auto set = orvaneShortcut({"set", R"({"keyCode":49,"modifiersRawValue":524288,"isModifierOnly":false})"});
    EXPECT_EQ(set.exitCode, 0);
    // A successful set prints nothing, and the new value shows up only through a later show.
    EXPECT_EQ(set.output, "");
    EXPECT_EQ(orvaneShortcut({"show"}).output,
              "Alt+Space\n{\"keyCode\":49,\"modifiersRawValue\":524288,\"isModifierOnly\":false}\n");
    // The application reads it from the user-defaults file.
    EXPECT_NE(orvane::testing::readFile(config / "app.orvane.Orvane" / "defaults.plist").find("<key>input.shortcut</key>"),
              std::string::npos);
}

TEST_F(ShortcutCommand, RejectsWhatDoesNotDecodeAndKeepsTheStoredShortcut)
{
    // Stores a known shortcut first, so the final check can tell whether any rejected call
    // disturbed it.
    ASSERT_EQ(orvaneShortcut({"set", R"({"keyCode":0,"modifiersRawValue":1179648,"isModifierOnly":false})"}).exitCode, 0);
    for (const Arguments& arguments : std::vector<Arguments>{
             {"set", R"({"keyCode":70000,"modifiersRawValue":0,"isModifierOnly":false})"},
             {"set", R"({"keyCode":49,"modifiersRawValue":0})"},
             {"set", "not json"},
             {"set"},
             {"set", "{}", "extra"},
             {"show", "--verbose"},
             {"toggle"},
             {},
         }) {
        // Every malformed call must exit with 2: a bad or incomplete JSON payload, a missing,
        // extra or unknown argument, or no subcommand at all. The printed arguments name the
        // failing case.
        EXPECT_EQ(orvaneShortcut(arguments).exitCode, 2) << ::testing::PrintToString(arguments);
    }
    const auto shown = orvaneShortcut({"show"}).output;
    // Only the label line is compared, and it must still name the shortcut stored at the start.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Shift+Super+A");
}

} // namespace
} // namespace orvane::hotkey
