/*
 * Runs `orvane dictate --insert desktop` end to end on a recorded sample, with its prepared
 * recognition results. It checks the JSON event lines the command prints and the text that reaches
 * a Qt field, a terminal or the clipboard. DesktopDictation builds the command line, points
 * XDG_CONFIG_HOME at a per-test folder so that settings written by a test stay with that test, and
 * runs the command with `--fast`. The derived fixtures add the target: a focused field of another
 * program, or a terminal built inside the test itself.
 */
#include "desktop/DesktopPeers.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/posix/PosixFiles.h"
#include "support/ChildProcess.h"
#include "support/desktop/DesktopTest.h"
#include "support/Files.h"
#include "support/JsonLines.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cli {
namespace {

using testing::ExternalTextField;

// This is the whole text of the sample: the streaming piece "今日は、" followed by "いい天気ですね。".
const std::string transcript = "今日は、いい天気ですね。";

// Whole dictations of the sample ("今日は、" at 1.25 s, the rest at its end, 3.2 s) into the
// window that has the focus.
class DesktopDictation : public testing::DesktopTest {
protected:
    // `orvane dictate` of the sample into the desktop, with `more` arguments.
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& more) const
    {
        // ORVANE_SOURCE_DIR has to be set in the test's environment for the sample paths to be
        // built.
        const std::filesystem::path samples = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples";
        std::vector<std::string> arguments{"dictate", "--audio", (samples / "tenki.wav").string(), "--results",
                                           (samples / "tenki.json").string(), "--insert", "desktop"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    [[nodiscard]] testing::EnvironmentVariables environment() const
    {
        // The CLI reads its settings from this per-test folder, which is where the paste-key test
        // writes its defaults.
        return {{"XDG_CONFIG_HOME", config.path().string()}};
    }

    // Runs the dictation at full speed (`--fast`); its exit code and event lines.
    [[nodiscard]] std::pair<int, std::vector<nlohmann::json>> dictate(const std::vector<std::string>& more) const
    {
        auto arguments = command(more);
        // `--fast` goes after the caller's arguments. The real-time test builds its own command
        // without it.
        arguments.emplace_back("--fast");
        const auto run = testing::runOrvane(arguments, {}, environment());
        return {run.exitCode, testing::jsonLines(run.output)};
    }

    static bool hasEvent(const std::vector<nlohmann::json>& events, const nlohmann::json& wanted)
    {
        // Events are compared as whole JSON objects, so an event that carries any extra key does
        // not match.
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }

    // Another program's copy, served until something else copies.
    void copyFromAnotherProgram(const std::string& plain)
    {
        // The HTML format is the plain text wrapped in `<b>`, so a restore of each format can be
        // checked separately.
        owner = testing::copyFromAnotherProgram(plain, "<b>" + plain + "</b>", folder.path());
    }

    testing::TemporaryDirectory config;
    std::unique_ptr<testing::ChildProcess> owner;
};

// Into a focused text field of another program.
class DictateIntoTheDesktop : public DesktopDictation {
protected:
    ExternalTextField field{ExternalTextField::Toolkit::qt, display, folder.path()};
};

TEST_F(DictateIntoTheDesktop, ABatchDictationLeavesTheTextInTheFieldAndThePreviousClipboardBack)
{
    copyFromAnotherProgram("前のコピー");
    // Batch timing inserts the whole transcript at once through the clipboard and Control+V.
    const auto [code, events] = dictate({"--timing", "batch"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "clipboard-command-v"}, {"text", transcript}}));
    // `done` must be the last event line.
    EXPECT_EQ(events.back(), (nlohmann::json{{"event", "done"}}));
    EXPECT_TRUE(waitUntil([&] { return field.text() == transcript; })) << field.text();
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "前のコピー");
    EXPECT_EQ(testing::clipboardContents("text/html"), "<b>前のコピー</b>");
}

TEST_F(DictateIntoTheDesktop, AStreamingDictationTypesEachPieceIntoTheField)
{
    // Streaming timing types each piece as Unicode key events. No copy is made first, since these
    // tests do not check a clipboard restore.
    const auto [code, events] = dictate({"--timing", "streaming"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "unicode-keyboard-events"}, {"text", "今日は、"}}));
    EXPECT_TRUE(waitUntil([&] { return field.text() == transcript; })) << field.text();
}

TEST_F(DictateIntoTheDesktop, KeysHeldBackWhileTheFocusMovesGoToTheClipboardNotToTheOtherField)
{
    // The second field gets its own folder, because a field's output file name depends only on its
    // toolkit.
    std::filesystem::create_directories(folder.path() / "other");
    const ExternalTextField other(ExternalTextField::Toolkit::qt, display, folder.path() / "other");
    // Building `other` gave it the focus, so the focus is moved back to the first field.
    testing::focusWindow(display, field.window());

    // In real time, so that the user can act between the two pieces.
    const auto output = folder.path() / "events";
    // The command's standard output goes to this file, and its event lines are read once it has
    // exited.
    const platform::posix::FileDescriptor events(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    testing::ChildProcess dictation([&] {
        auto arguments = command({"--timing", "streaming"});
        arguments.insert(arguments.begin(), testing::orvaneExecutable());
        return arguments;
    }(), {{1, events.get()}}, environment());
    // The first piece comes 1.25 s into the sample, which is well inside the 20 s wait.
    ASSERT_TRUE(waitUntil([&] { return field.text() == "今日は、"; }, std::chrono::seconds(20))) << field.text();

    // The user holds a modifier (the shortcut, pressed again): the rest, which comes at the end
    // of the sample, waits for its release, and meanwhile the focus moves to the other field.
    xdotool({"keydown", "Alt_R"});
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(2500));
    // The focus moves while the rest is still held back by the modifier.
    testing::focusWindow(display, other.window());
    xdotool({"keyup", "Alt_R"});
    ASSERT_EQ(dictation.wait(), 0);

    const auto lines = testing::jsonLines(testing::readFile(output));
    EXPECT_TRUE(hasEvent(lines, {{"event", "insert"}, {"method", "unicode-keyboard-events"}, {"text", "今日は、"}}));
    // After the focus has moved, the rest is left on the clipboard, reported as a `pasteboard`
    // event, instead of being typed.
    EXPECT_TRUE(hasEvent(lines, {{"event", "pasteboard"}, {"text", "いい天気ですね。"}}));
    // Exactly one insert event shows that the second piece was never typed into either field.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const nlohmann::json& line) { return line["event"] == "insert"; }),
              1);
    settle();
    // Both fields are read after `settle`, so a late keystroke would show up here.
    EXPECT_EQ(field.text(), "今日は、");
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "いい天気ですね。");
}

// Into terminals, which paste with their own keys or not at all.
class DictateIntoTerminals : public DesktopDictation {
protected:
    using Terminal = testing::TerminalTarget::Terminal;
};

TEST_F(DictateIntoTerminals, AVteTerminalGetsTheTranscriptThroughControlShiftV)
{
    // The terminal is built before the owner copies, so the terminal has the focus when the
    // dictation runs.
    const testing::TerminalTarget terminal(display, folder.path(), Terminal::lxterminal);
    copyFromAnotherProgram("前のコピー");
    const auto [code, events] = dictate({"--timing", "batch"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "clipboard-command-v"}, {"text", transcript}}));
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == transcript; })) << terminal.text();
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "前のコピー");
}

TEST_F(DictateIntoTerminals, XtermGetsTheTranscriptTyped)
{
    const testing::TerminalTarget terminal(display, folder.path());
    copyFromAnotherProgram("前のコピー");
    const auto [code, events] = dictate({"--timing", "batch"});
    EXPECT_EQ(code, 0);
    // Only the terminal's text is checked, since the method used for xterm is not asserted.
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == transcript; })) << terminal.text();
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "前のコピー");
}

TEST_F(DictateIntoTerminals, ThePasteKeysOfTheSettingsComeBeforeTheBuiltInOnes)
{
    {
        // The block ends before the dictation, so the defaults are written and their object
        // destroyed before the CLI reads them.
        platform::PlistUserDefaults defaults(config.path() / "app.orvane.Orvane" / "defaults.plist");
        defaults.set("insertion.pasteKeys",
                     base::PropertyValue::Array{base::PropertyValue::Dictionary{{"windowClass", "LXTerminal"},
                                                                                {"key", "control-v"}}});
        // The assertion expects `synchronize` to return false.
        ASSERT_FALSE(defaults.synchronize());
    }
    const testing::TerminalTarget terminal(display, folder.path(), Terminal::lxterminal);
    // No copy is made beforehand, so the check rests only on which key the settings pick for
    // LXTerminal.
    EXPECT_EQ(dictate({"--timing", "batch"}).first, 0);
    // The terminal passes Control-V on as the control character SYN.
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "\x16"; })) << terminal.text();
}

} // namespace
} // namespace orvane::cli
