#include "support/desktop/DesktopTest.h"
#include "support/RunOrvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::cli {
namespace {

// `orvane insert` on the test's X server, typing into an xterm.
class InsertCommand : public testing::DesktopTest {
protected:
    // Runs `orvane insert ARGUMENTS` with `input` on stdin; its exit code.
    static int insert(const std::vector<std::string>& arguments, const std::string& input,
                      const testing::EnvironmentVariables& environment = {})
    {
        std::vector<std::string> command{"insert"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testing::runOrvane(command, input, environment).exitCode;
    }

    testing::TerminalTarget terminal{display, folder.path()};
};

TEST_F(InsertCommand, TypesStdinExactlyIncludingTheTrailingNewline)
{
    const std::string text = "コマンドラインから入力します。Mixed テキスト 42!\n二行目\n";
    EXPECT_EQ(insert({"--method", "unicode-keyboard-events"}, text), 0);
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == text; })) << terminal.text();
}

TEST_F(InsertCommand, RefusesWhatItCannotDo)
{
    EXPECT_EQ(insert({"--method", "telepathy"}, "x"), 2);
    EXPECT_EQ(insert({}, "x"), 2);
    EXPECT_EQ(insert({"--method", "unicode-keyboard-events"}, "\xC3\x28"), 2) << "invalid UTF-8";
    EXPECT_EQ(insert({"--method", "unicode-keyboard-events"}, "", {{"DISPLAY", ":99999"}}), 1);
    settle();
    EXPECT_EQ(terminal.text(), "");
}

} // namespace
} // namespace orvane::cli
