#include "x11/ChildProcess.h"
#include "x11/DesktopTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvane::cli {
namespace {

// `orvane insert` on the test's X server, typing into an xterm.
class InsertCommand : public testing::DesktopTest {
protected:
    // Runs `orvane insert ARGUMENTS` with `input` on stdin; its exit code.
    int insert(const std::vector<std::string>& arguments, const std::string& input)
    {
        const auto path = folder / "stdin";
        std::ofstream(path, std::ios::binary) << input;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<std::string> command{ORVANE_EXECUTABLE, "insert"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        testing::ChildProcess process(command, {{0, descriptor}});
        ::close(descriptor);
        return process.wait().value_or(-1);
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
    EXPECT_EQ(testing::run({"env", "DISPLAY=:99999", ORVANE_EXECUTABLE, "insert", "--method", "unicode-keyboard-events"}), 1);
    settle();
    EXPECT_EQ(terminal.text(), "");
}

} // namespace
} // namespace orvane::cli
