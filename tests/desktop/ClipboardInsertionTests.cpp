/*
 * Checks ClipboardTextInsertion against the real X clipboard, real keystrokes and a Qt text field
 * run by another process. The fixture chains the typist into the key poster and hands that poster,
 * the Qt pasteboard, a fake accessibility layer, the test's executor and a one-thread pool to the
 * insertion under test. Most tests first let a separate owner program copy a plain and an HTML
 * text. They then spawn `insert` on the executor and wait for it, and read back both the field's
 * text and what `xclip` gets from the clipboard. Together these show whether the paste landed and
 * what was restored afterwards.
 */
#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "desktop/DesktopPeers.h"
#include "insertion/ClipboardTextInsertion.h"
#include "insertion/PasteKeyRules.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/x11/X11KeyboardEventPoster.h"
#include "platform/x11/XTestTypist.h"
#include "support/desktop/DesktopTest.h"
#include "support/FakeAccessibility.h"
#include "support/RunOrvane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::insertion {
namespace {

using testing::ExternalTextField;

// Batch timing's insertion with the real clipboard and keys, pasting into a Qt text field of
// another process.
class PastingIntoAnotherProgram : public testing::DesktopTest {
protected:
    // Another program's copy of a plain and an HTML text (it ends once it loses the clipboard).
    void copyTwoFormats()
    {
        // The owner is kept in a member so that its process lives as long as the test, since
        // destroying the returned handle ends the program.
        owner = testing::copyFromAnotherProgram(plain, html, folder.path());
    }

    // Runs the insertion to its end; its error, if any.
    std::exception_ptr paste(const std::string& text)
    {
        // The insertion runs on the executor while `waitUntil` polls for its end, so a hung
        // insertion fails the expectation here rather than blocking `get`.
        const auto inserting = async::spawn(executor, insertion.insert(text));
        EXPECT_TRUE(waitUntil([&] { return inserting.isDone(); }));
        try {
            (void)inserting.get();
        } catch (...) {
            // The error is captured rather than rethrown, so a test can compare the result with
            // nullptr and print any failure through the expectation.
            return std::current_exception();
        }
        return nullptr;
    }

    const std::string plain = "前の内容 plain";
    const std::string html = "<p>前の<b>内容</b></p>";
    // Members are built in declaration order, so the field is already up and focused before the
    // typist, poster and insertion exist. It uses the `display` and `folder` of the base fixture.
    ExternalTextField field{ExternalTextField::Toolkit::qt, display, folder.path()};
    std::unique_ptr<testing::ChildProcess> owner;
    // The display, keymap, watcher, injected and executor are members of the DesktopTest base,
    // which is built before this class's own members.
    platform::XTestTypist typist{display, keymap, watcher, injected, executor};
    platform::X11KeyboardEventPoster poster{typist, keymap, executor};
    platform::QtPasteboard pasteboard;
    testing::FakeAccessibility accessibility;
    async::ThreadPool background{1};
    // The insertion is declared after each collaborator it takes, so those collaborators are built
    // before it and destroyed after it.
    ClipboardTextInsertion insertion{pasteboard, poster, accessibility, executor, background, builtInPasteKeyRules};
};

TEST_F(PastingIntoAnotherProgram, PastesAndPutsBothFormatsOfThePreviousCopyBack)
{
    copyTwoFormats();
    // A two-line text checks that the newline arrives in the field intact.
    EXPECT_EQ(paste("貼り付けた文章\n二行目"), nullptr);
    EXPECT_TRUE(waitUntil([&] { return field.text() == "貼り付けた文章\n二行目"; })) << field.text();
    // The plain and the HTML format of the earlier copy must both be offered again once the
    // insertion has ended.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), plain);
    EXPECT_EQ(testing::clipboardContents("text/html"), html);
}

TEST_F(PastingIntoAnotherProgram, AKeystrokeHeldBackByAModifierStillPastesTheTranscript)
{
    copyTwoFormats();
    // The user holds the shortcut's key again while the text is pasted.
    xdotool({"keydown", "Alt_R"});
    // Alt_R is already down when the insertion starts, so the paste keystroke has to wait for the
    // modifier to be released.
    const auto inserting = async::spawn(executor, insertion.insert("押したまま"));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(inserting.isDone());
    EXPECT_EQ(field.text(), "");
    // While the keystroke is held back, the transcript must still be on the clipboard, because
    // restoring the earlier copy now would make the paste deliver the wrong text.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "押したまま") << "not restored before the paste";

    xdotool({"keyup", "Alt_R"});
    // Releasing the modifier lets the held keystroke go out, and only then does the insertion
    // finish.
    ASSERT_TRUE(waitUntil([&] { return inserting.isDone(); }));
    EXPECT_NO_THROW(inserting.get());
    EXPECT_TRUE(waitUntil([&] { return field.text() == "押したまま"; })) << field.text();
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), plain);
}

TEST_F(PastingIntoAnotherProgram, AKeystrokeHeldBackPastTheLimitLeavesTheTranscriptOnTheClipboard)
{
    copyTwoFormats();
    xdotool({"keydown", "Alt_R"});
    const auto inserting = async::spawn(executor, insertion.insert("押しすぎ"));
    ASSERT_TRUE(waitUntil([&] { return inserting.isDone(); }));
    // With the modifier never released, the insertion gives up and reports a std::system_error.
    EXPECT_THROW(inserting.get(), std::system_error);
    xdotool({"keyup", "Alt_R"});
    // The release comes after the failure, so this checks that no keystroke is still queued to be
    // posted late.
    settle();
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(field.text(), "") << "the withdrawn keystroke never arrives";
    // The transcript stays on the clipboard after the failure, so the user can still paste it by
    // hand.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "押しすぎ");
}

TEST_F(PastingIntoAnotherProgram, ACopyDuringTheWaitWins)
{
    copyTwoFormats();
    const auto inserting = async::spawn(executor, insertion.insert("dictated"));
    // The wait is for the field rather than for the insertion, so the copy below lands after the
    // paste but before the restore.
    ASSERT_TRUE(waitUntil([&] { return field.text() == "dictated"; }));
    testing::copyWithXclip("copied meanwhile", folder.path());
    ASSERT_TRUE(waitUntil([&] { return inserting.isDone(); }));
    EXPECT_NO_THROW(inserting.get());
    // Another program's copy made in that window must not be overwritten by the restore.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "copied meanwhile");
    // TARGETS lists the offered formats. Mapping a failed read to an empty string also yields
    // npos, so the expectation holds only when text/html is absent.
    EXPECT_EQ(testing::clipboardContents("TARGETS").value_or("").find("text/html"), std::string::npos);
}

TEST_F(PastingIntoAnotherProgram, AnEmptyClipboardEndsEmpty)
{
    // The insertion starts with nothing on the clipboard, which is checked through the
    // pasteboard's item count.
    pasteboard.clearContents();
    ASSERT_EQ(pasteboard.itemCount(), 0U);
    EXPECT_EQ(paste("only for the field"), nullptr);
    EXPECT_TRUE(waitUntil([&] { return field.text() == "only for the field"; })) << field.text();
    EXPECT_EQ(pasteboard.itemCount(), 0U);
    // nullopt means that `xclip` found nothing to read, so no owner was left behind after the
    // restore.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), std::nullopt);
}

// `orvane insert --method clipboard-command-v`: the command returns, and what it put back can
// still be pasted afterwards.
TEST_F(PastingIntoAnotherProgram, TheCommandReturnsAndThePreviousCopyStaysPasteable)
{
    copyTwoFormats();
    // This runs the CLI in its own process, which exits when the command returns.
    EXPECT_EQ(testing::runOrvane({"insert", "--method", "clipboard-command-v"}, "コマンドから").exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return field.text() == "コマンドから"; })) << field.text();

    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), plain);
    EXPECT_EQ(testing::clipboardContents("text/html"), html);
    // A later Control+V pastes the restored copy, so the field ends with the transcript followed
    // by `plain`.
    xdotool({"key", "--clearmodifiers", "ctrl+v"});
    EXPECT_TRUE(waitUntil([&] { return field.text() == "コマンドから" + plain; })) << field.text();

    // The background owner ends once another program copies.
    testing::copyWithXclip("next", folder.path());
    // Reading `next` back shows that the restored copy no longer holds the clipboard.
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "next");
}

} // namespace
} // namespace orvane::insertion
