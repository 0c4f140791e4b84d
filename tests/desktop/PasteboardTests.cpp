/*
 * Exercises QtPasteboard against the real X11 clipboard of the test display, where other programs'
 * copies come from a helper process, from xclip or from a bare Xlib client. Reads go by item index
 * and MIME type through itemCount, types and data. Writes go through clearContents, writeItems and
 * setString and are checked by X target with clipboardContents. Two tests time the reads against
 * the snapshot budget and against an owner that never answers.
 */
#include "desktop/DesktopPeers.h"
#include "insertion/ClipboardTextInsertion.h"
#include "platform/qt/QtPasteboard.h"
#include "support/desktop/DesktopTest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

// Builds Pasteboard::Data from the characters of text, so expected contents compare byte for byte
// with what data() returns, UTF-8 included.
Pasteboard::Data bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

class QtPasteboardTest : public testing::DesktopTest {
protected:
    // Another program's copy with a plain and an HTML text, owned until someone else copies; it
    // takes `perRead` over every delivery of one of them.
    void copyTwoFormats(const std::string& plain, const std::string& html,
                        std::chrono::milliseconds perRead = std::chrono::milliseconds(0))
    {
        // Holding the process in owner_ keeps it alive, and with it the copy, for as long as the
        // fixture lives.
        owner_ = testing::copyFromAnotherProgram(plain, html, folder.path(), perRead);
    }

    QtPasteboard pasteboard;

private:
    std::unique_ptr<testing::ChildProcess> owner_;
};

TEST_F(QtPasteboardTest, ReadsEveryFormatOfAnotherProgramsCopyAndNoBookkeepingTarget)
{
    copyTwoFormats("plain 日本語", "<b>太字</b>");
    // One copy is one item, so index 1 is past it and must give an empty type list rather than
    // fail.
    ASSERT_EQ(pasteboard.itemCount(), 1U);
    auto types = pasteboard.types(0);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"text/html", "text/plain"}));
    EXPECT_EQ(pasteboard.data(0, "text/plain"), bytes("plain 日本語"));
    EXPECT_EQ(pasteboard.data(0, "text/html"), bytes("<b>太字</b>"));
    EXPECT_EQ(pasteboard.data(0, "TARGETS"), std::nullopt);
    EXPECT_EQ(pasteboard.data(0, "image/png"), std::nullopt);
    EXPECT_EQ(pasteboard.types(1), std::vector<std::string>{});
}

TEST_F(QtPasteboardTest, TheSnapshotOfAnOwnerSlowToDeliverEndsWhenItsBudgetIsSpent)
{
    // Longer than the snapshot's budget, shorter than the wait that makes the owner unreadable.
    constexpr std::chrono::milliseconds perRead{400};
    // Keeps the test's premise true if either constant changes: each delivery overruns the
    // snapshot budget but stays under the limit after which the owner counts as unreadable.
    static_assert(perRead > insertion::ClipboardTextInsertion::snapshotTimeBudget &&
                  perRead < QtPasteboard::ownerResponseLimit);
    copyTwoFormats("plain", "<b>html</b>", perRead);
    ASSERT_EQ(pasteboard.types(0).size(), 2U) << "the list of formats comes at once";

    const auto started = std::chrono::steady_clock::now();
    const auto snapshot = insertion::ClipboardTextInsertion::snapshotPasteboard(pasteboard, executor);
    const auto took = std::chrono::steady_clock::now() - started;

    // The first format read already spends the whole budget, so the snapshot keeps that one and
    // stops. With 400 ms per read, took is at least 400 ms and under the 800 ms that both reads
    // would cost.
    ASSERT_EQ(snapshot.size(), 1U);
    ASSERT_EQ(snapshot[0].size(), 1U) << "the second format is left out";
    const auto& [type, data] = *snapshot[0].begin();
    EXPECT_EQ(data, type == "text/html" ? bytes("<b>html</b>") : bytes("plain")) << type;
    EXPECT_GE(took, perRead) << "the owner did not take its time";
    EXPECT_LT(took, 2 * perRead) << "as long as reading both formats";
}

TEST_F(QtPasteboardTest, WritesAreOfferedToOtherProgramsWithEveryType)
{
    pasteboard.clearContents();
    pasteboard.writeItems({{{"text/plain", bytes("first")}}, {{"text/html", bytes("<i>second</i>")}}});
    EXPECT_TRUE(pasteboard.ownsContents());
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "first");
    EXPECT_EQ(testing::clipboardContents("text/html"), "<i>second</i>");

    pasteboard.clearContents();
    pasteboard.setString("クリップボード");
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "クリップボード");
    EXPECT_EQ(testing::clipboardContents("TARGETS").value_or("").find("text/html"), std::string::npos);
}

TEST_F(QtPasteboardTest, TheChangeCountMovesWithEveryNewOwnerOursIncluded)
{
    const auto start = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.changeCount(), start) << "nobody wrote";

    pasteboard.setString("ours");
    const auto afterOurs = pasteboard.changeCount();
    EXPECT_NE(afterOurs, start);

    testing::copyWithXclip("theirs", folder.path());
    // xclip takes ownership on its own schedule, so the count is read only once the pasteboard
    // sees that it lost ownership.
    ASSERT_TRUE(waitUntil([&] { return !pasteboard.ownsContents(); }));
    const auto afterTheirs = pasteboard.changeCount();
    EXPECT_NE(afterTheirs, afterOurs);
    EXPECT_EQ(pasteboard.data(0, "text/plain"), bytes("theirs"));

    // Emptying gives the clipboard up: nobody owns it, and nothing can be pasted.
    pasteboard.clearContents();
    EXPECT_NE(pasteboard.changeCount(), afterTheirs);
    EXPECT_EQ(pasteboard.itemCount(), 0U);
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), std::nullopt);
}

TEST_F(QtPasteboardTest, AnOwnerThatDoesNotAnswerCostsOneShortWait)
{
    // A client that takes the clipboard and then never reads its requests.
    Display* hung = XOpenDisplay(nullptr);
    ASSERT_NE(hung, nullptr);
    // A 1x1 window is enough to own a selection, and this connection never reads its events, so
    // selection requests to it go unanswered.
    const Window window = XCreateSimpleWindow(hung, DefaultRootWindow(hung), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(hung, XInternAtom(hung, "CLIPBOARD", False), window, CurrentTime);
    XSync(hung, False);

    const auto started = std::chrono::steady_clock::now();
    // An owner exists, so there is one item, but its types and data come back empty. types(0) is
    // asked again after the failed read, and all four calls together must stay under 3 seconds.
    EXPECT_EQ(pasteboard.itemCount(), 1U);
    EXPECT_EQ(pasteboard.types(0), std::vector<std::string>{});
    EXPECT_EQ(pasteboard.data(0, "text/plain"), std::nullopt);
    EXPECT_EQ(pasteboard.types(0), std::vector<std::string>{});
    // Qt alone would wait 5 seconds for each read.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    XCloseDisplay(hung);
}

} // namespace
} // namespace orvane::platform
