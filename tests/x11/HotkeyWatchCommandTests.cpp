/*
 * Runs `orvane hotkey watch` as a child whose standard output is a pipe, and checks the lines it
 * prints while xdotool presses keys on the test's X server. The fixture creates the pipe, start
 * hands the write end to the child and closes the parent's copy, and output drains the read end
 * into printed_, which keeps everything read so far. The tests compare the slice of that text
 * after a snapshot taken before a press.
 */
#include "support/ChildProcess.h"
#include "support/desktop/DesktopTest.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace orvane::cli {
namespace {

// `orvane hotkey watch` on the test's X server, with its own settings folder.
class HotkeyWatchCommand : public testing::DesktopTest {
protected:
    HotkeyWatchCommand()
    {
        // O_CLOEXEC keeps both ends out of the child except the one copied onto its stdout;
        // non-blocking reads let output return when nothing is buffered.
        if (::pipe2(output_.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        ::fcntl(output_[0], F_SETFL, O_NONBLOCK);
    }
    ~HotkeyWatchCommand() override
    {
        ::close(output_[0]);
        if (output_[1] >= 0) ::close(output_[1]);
    }

    std::unique_ptr<testing::ChildProcess> start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{testing::orvaneExecutable()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto process = std::make_unique<testing::ChildProcess>(command, std::vector<std::pair<int, int>>{{1, output_[1]}},
                                                               environment);
        ::close(output_[1]);
        // Marks the write end as handed over so the destructor does not close it again; with the
        // parent's copy closed, only the child holds the write end.
        output_[1] = -1;
        return process;
    }

    // What the command has printed so far.
    const std::string& output()
    {
        std::array<char, 256> buffer{};
        for (;;) {
            // Stops at 0 once the child has exited and the pipe is drained, or at -1 when nothing
            // is buffered for now.
            const auto count = ::read(output_[0], buffer.data(), buffer.size());
            if (count <= 0) break;
            printed_.append(buffer.data(), static_cast<std::size_t>(count));
        }
        return printed_;
    }

    testing::TemporaryDirectory config;
    // Points the command's settings at a fresh folder, so each test starts from the default
    // shortcut, and `shortcut set` and `hotkey watch` in one test share the same settings.
    const testing::EnvironmentVariables environment{{"XDG_CONFIG_HOME", config.path().string()}};

private:
    std::array<int, 2> output_{-1, -1};
    std::string printed_;
};

TEST_F(HotkeyWatchCommand, ReportsEachPressAndReleaseOfTheStoredShortcutUntilTheTimeIsUp)
{
    const auto command = start({"hotkey", "watch", "--seconds", "4"});
    // The command says nothing until the first press, and may not be watching yet: press until it
    // reports.
    ASSERT_TRUE(waitUntil([&] {
        // waitUntil reruns this check, so the key is pressed again each time until the first
        // release line appears.
        xdotool({"keydown", "Alt_R"});
        xdotool({"keyup", "Alt_R"});
        return output().find(R"({"event":"release"})") != std::string::npos;
    }));
    const std::string before = output();
    xdotool({"keydown", "Alt_R"});
    ASSERT_TRUE(waitUntil([&] { return output().size() > before.size(); }));
    EXPECT_EQ(output().substr(before.size()), "{\"event\":\"press\"}\n");
    xdotool({"keyup", "Alt_R"});
    // The a key is not the shortcut and must print nothing; the command ends by itself after its
    // four seconds with exit code 0.
    xdotool({"key", "a"});
    EXPECT_EQ(command->wait(std::chrono::seconds(15)), 0);
    EXPECT_EQ(output().substr(before.size()), "{\"event\":\"press\"}\n{\"event\":\"release\"}\n");
}

TEST_F(HotkeyWatchCommand, WatchesTheShortcutThatIsStored)
{
    // Alt+Space.
    const auto set = testing::runOrvane(
        {"shortcut", "set", R"({"keyCode":49,"modifiersRawValue":524288,"isModifierOnly":false})"}, {}, environment);
    ASSERT_EQ(set.exitCode, 0);
    const auto command = start({"hotkey", "watch", "--seconds", "8"});
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"keydown", "Alt_R"});
        xdotool({"key", "space"});
        xdotool({"keyup", "Alt_R"});
        return output().find(R"({"event":"release"})") != std::string::npos;
    }));
    const std::string before = output();
    // Right Alt alone is not the shortcut any more.
    xdotool({"keydown", "Alt_R"});
    xdotool({"keyup", "Alt_R"});
    settle();
    ::kill(command->pid(), SIGTERM);
    EXPECT_EQ(command->wait(), 0) << "a signal ends the watch in order";
    EXPECT_EQ(output(), before);
}

TEST_F(HotkeyWatchCommand, RefusesBadArgumentsAndAMissingDisplay)
{
    // Exit code 2 for a zero count, a non-number and an unknown subcommand; exit code 1 when no X
    // server answers on the given display.
    EXPECT_EQ(testing::runOrvane({"hotkey", "watch", "--seconds", "0"}, {}, environment).exitCode, 2);
    EXPECT_EQ(testing::runOrvane({"hotkey", "watch", "--seconds", "soon"}, {}, environment).exitCode, 2);
    EXPECT_EQ(testing::runOrvane({"hotkey", "listen"}, {}, environment).exitCode, 2);
    // Copies the environment so that only DISPLAY changes and the settings folder stays the same.
    auto noServer = environment;
    noServer["DISPLAY"] = ":99999";
    EXPECT_EQ(testing::runOrvane({"hotkey", "watch", "--seconds", "1"}, {}, noServer).exitCode, 1);
}

} // namespace
} // namespace orvane::cli
