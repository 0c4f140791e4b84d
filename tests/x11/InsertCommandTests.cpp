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

TEST_F(InsertCommand, PastingIntoXtermTypesTheTextWithLineBreaksAsSpaces)
{
    // xterm pastes only the primary selection: the text is typed, and a line break never runs
    // a command line.
    EXPECT_EQ(insert({"--method", "clipboard-command-v"}, "echo 一行目\necho 二行目\r\n"), 0);
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "echo 一行目 echo 二行目 "; })) << terminal.text();
}

TEST_F(InsertCommand, AKanjiWithNoKeyLeftToTypeItWithFailsTheInsertion)
{
    // Every key without a keysym gets one: no key is left to borrow for a character the layout
    // does not have.
    ASSERT_EQ(testing::run({"sh", "-c", "xmodmap -pke | awk 'NF == 3 {print \"keycode \" $2 \" = F35\"}' | xmodmap -"}), 0);
    const auto run = testing::runOrvane({"insert", "--method", "unicode-keyboard-events"}, "漢字");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("orvane insert: "), std::string::npos) << run.errors;
    settle();
    EXPECT_EQ(terminal.text(), "");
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
