/*
 * Runs the orvane executable as a child process with chosen arguments, environment and standard
 * input, and checks how each run fails: one exact line on stderr, the expected exit code and
 * nothing on stdout. The fixture makes four folders in a temporary directory. In two of them a
 * plain file stands where the application's own folder belongs. desktop() builds an environment
 * that points DISPLAY and the XDG folders at those folders. A single table-driven test covers
 * missing or unreachable displays, blocked folders, a settings folder an unprivileged user cannot
 * write in, out-of-range durations, hotkey commands with nothing running, and unreadable or
 * invalid input.
 */
#include "support/RunAsUser.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentVariables;
using testing::orvaneExecutable;

// A display that no X server serves.
constexpr const char* unreachableDisplay = ":4711";

// Start-up and argument errors as the command line's contract has them: one line "orvane: …" or
// "orvane COMMAND: …" on stderr and exit 1, or 2 for bad arguments and input, never an abort.
class CommandLineFailures : public ::testing::Test {
protected:
    CommandLineFailures()
    {
        // fs::permissions replaces the bits by default, so owner_all leaves each folder open to
        // its owner alone.
        for (const auto& made : {runtime, blockedRuntime, config, blockedConfig}) {
            fs::create_directories(made);
            fs::permissions(made, fs::perms::owner_all);
        }
        // Plain files where the application's own folders belong.
        std::ofstream(blockedRuntime / "app.orvane.Orvane") << "not a folder";
        std::ofstream(blockedConfig / "app.orvane.Orvane") << "not a folder";
    }

    // The environment of a desktop start: `display`, a runtime folder and a settings folder.
    [[nodiscard]] static EnvironmentVariables desktop(const std::string& display, const fs::path& runtimeFolder,
                                                      const fs::path& configFolder)
    {
        // DISPLAY comes from the argument and WAYLAND_DISPLAY is empty, so the test decides the
        // display. LC_ALL=C keeps system messages such as "Not a directory" in the English the
        // expected texts contain.
        return {{"DISPLAY", display},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_RUNTIME_DIR", runtimeFolder.string()},
                {"XDG_CONFIG_HOME", configFolder.string()},
                {"LC_ALL", "C"}};
    }

    // The program with `arguments`.
    [[nodiscard]] static std::vector<std::string> orvane(const std::vector<std::string>& arguments = {})
    {
        // The executable goes first, then the arguments, giving the argv-style list runCommand
        // takes.
        std::vector<std::string> command{orvaneExecutable()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    // Declared before the paths below, which are built from it. Members initialise in declaration
    // order, so moving it after them would use it before it exists.
    testing::TemporaryDirectory folder;
    const fs::path runtime = folder / "runtime";
    const fs::path blockedRuntime = folder / "blocked-runtime";
    const fs::path config = folder / "config";
    const fs::path blockedConfig = folder / "blocked-config";
};

TEST_F(CommandLineFailures, SayWhatIsWrongAndExitWithTheContractsCode)
{
    // A settings folder this user cannot write in: the user must not be root, to whom every
    // folder is open.
    const testing::UnprivilegedUser user;
    // The settings folder expected under the user's home, for the case whose environment sets only
    // DISPLAY.
    const fs::path userSettings = user.home() / ".config" / "app.orvane.Orvane";
    fs::create_directories(userSettings);
    // Group and others keep search permission on .config, so the program, run as that user, can
    // reach the folder inside it. The settings folder then gets read and exec bits but no write
    // bit for anyone, so creating anything in it fails with "Permission denied".
    fs::permissions(user.home() / ".config", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(userSettings, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string settingsSuffix = "/app.orvane.Orvane: ";

    struct Case {
        std::string name;
        std::vector<std::string> command;
        EnvironmentVariables environment;
        std::string input;
        int exitCode;
        std::string errors;
    };
    // Shared by every duration case: 3000000 and 1e300 exceed the bound of 86400 seconds, and 0 is
    // not above 0.
    const std::string outOfRange = "--seconds must be above 0 and at most 86400\n";
    // Each case holds a name, a command, an environment, standard input, an exit code and the full
    // stderr text. Exit 1 marks start-up and session failures, and exit 2 marks bad arguments or
    // bad input.
    const std::vector<Case> cases{
        {"no display", orvane(), desktop("", runtime, config), {}, 1,
         "orvane: no desktop session (DISPLAY is not set); see orvane --help\n"},
        {"a display nobody serves", orvane(), desktop(unreachableDisplay, runtime, config), {}, 1,
         "orvane: cannot connect to the X display :4711 (DISPLAY)\n"},
        {"a file where the instance folder belongs", orvane(), desktop(unreachableDisplay, blockedRuntime, config), {},
         1, "orvane: cannot use the folder " + (blockedRuntime / "app.orvane.Orvane").string() + ": Not a directory\n"},
        {"a file where the settings folder belongs", orvane(), desktop(unreachableDisplay, runtime, blockedConfig), {},
         1, "orvane: cannot keep the settings in " + (blockedConfig / "app.orvane.Orvane").string() + ": Not a directory\n"},
        {"a settings folder the user cannot write in", user.command(orvane()), {{"DISPLAY", unreachableDisplay}}, {}, 1,
         "orvane: cannot keep the settings in " + userSettings.string() + ": Permission denied\n"},
        {"hotkey watch for longer than a day", orvane({"hotkey", "watch", "--seconds", "3000000"}), {}, {}, 2,
         "orvane hotkey: " + outOfRange},
        {"hotkey watch for 1e300 seconds", orvane({"hotkey", "watch", "--seconds", "1e300"}), {}, {}, 2,
         "orvane hotkey: " + outOfRange},
        {"hotkey watch for no time", orvane({"hotkey", "watch", "--seconds", "0"}), {}, {}, 2,
         "orvane hotkey: " + outOfRange},
        {"hotkey press with nothing running", orvane({"hotkey", "press"}), desktop("", runtime, config), {}, 1,
         "orvane: not running\n"},
        {"hotkey release with nothing running", orvane({"hotkey", "release"}), desktop("", runtime, config), {}, 1,
         "orvane: not running\n"},
        {"hotkey toggle with nothing running", orvane({"hotkey", "toggle"}), desktop("", runtime, config), {}, 1,
         "orvane: not running\n"},
        {"hotkey press with an argument", orvane({"hotkey", "press", "now"}), desktop("", runtime, config), {}, 2,
         "orvane hotkey: unexpected argument \"now\"\n"},
        {"record for 1e300 seconds",
         orvane({"record", "--seconds", "1e300", "--out", (folder / "x.wav").string()}), {}, {}, 2,
         "orvane record: " + outOfRange},
        {"dictate for longer than a day", orvane({"dictate", "--microphone", "--seconds", "3000000"}), {}, {}, 2,
         "orvane dictate: " + outOfRange},
        {"insert text that is not UTF-8", orvane({"insert", "--method", "unicode-keyboard-events"}), {}, "\xC3\x28", 2,
         "orvane insert: the input is not valid UTF-8\n"},
        // A folder as standard input: every read fails.
        {"insert an input that cannot be read",
         {"sh", "-c", "exec \"$0\" insert --method unicode-keyboard-events < /", orvaneExecutable()}, {}, {}, 2,
         "orvane insert: cannot read the input: Is a directory\n"},
    };
    // EXPECT rather than ASSERT, so every case runs even after one fails. Each message carries the
    // case's name, and the exit check also shows stderr.
    for (const auto& c : cases) {
        const auto outcome = testing::runCommand(c.command, c.input, c.environment);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.errors;
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
        EXPECT_EQ(outcome.output, "") << c.name;
    }
    // The record case was rejected before it made its output file.
    EXPECT_FALSE(fs::exists(folder / "x.wav"));
    EXPECT_TRUE(fs::is_regular_file(blockedConfig / "app.orvane.Orvane")) << "the file in the way is left alone";
}

} // namespace
} // namespace orvane::cli
