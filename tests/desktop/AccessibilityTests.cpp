/*
 * Types text into real GTK and Qt text fields on a test X display through
 * UnicodeKeyboardTextInsertion. The tests show the accessibility path taking over while a focused
 * element is known, and keyboard events being used otherwise. DesktopTest supplies the display,
 * executor, folder, waitUntil and xdotool. AtspiInsertion adds the workspace, a fake key poster
 * whose record shows whether the keyboard path ran, and one background thread.
 * WithAnAccessibilityBus starts a bus on the display before building the accessibility and typing
 * objects that use it.
 */
#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "desktop/DesktopPeers.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11Workspace.h"
#include "support/desktop/DesktopTest.h"
#include "support/FakeKeyboardEventPoster.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

using testing::ExternalTextField;

class AtspiInsertion : public testing::DesktopTest {
protected:
    // Types `text` with `method`; false when it failed.
    bool type(speech::TextInsertionMethod& method, const std::string& text)
    {
        // The task from insert is spawned on the base's executor, and waitUntil polls until it is
        // done.
        const auto inserting = async::spawn(executor, method.insert(text));
        EXPECT_TRUE(waitUntil([&] { return inserting.isDone(); }));
        // Any exception type from the insertion counts as a failed typing.
        try {
            inserting.get();
            return true;
        } catch (...) {
            return false;
        }
    }

    X11Workspace workspace;
    testing::FakeKeyboardEventPoster keys;
    async::ThreadPool background{1};
};

class WithAnAccessibilityBus : public AtspiInsertion {
protected:
    // Members initialise in this order: the bus before accessibility, and accessibility before
    // typing, which refers to it.
    testing::AccessibilityBus bus{display};
    AtspiAccessibility accessibility{workspace, true};
    insertion::UnicodeKeyboardTextInsertion typing{accessibility, keys, workspace, background};
};

TEST_F(WithAnAccessibilityBus, TextGoesIntoAFocusedGtkFieldWithoutAKeyEvent)
{
    ASSERT_TRUE(accessibility.isFollowingFocus());
    const ExternalTextField field(ExternalTextField::Toolkit::gtk, display, folder.path());
    // Waits until focus reaches the accessibility side, because without a focused element the text
    // goes out as key events.
    ASSERT_TRUE(waitUntil([&] { return accessibility.focusedElement() != nullptr; }));

    EXPECT_TRUE(type(typing, "日本語を"));
    EXPECT_TRUE(type(typing, "入力 abc"));
    // The two insertions land one after the other in the field.
    EXPECT_TRUE(waitUntil([&] { return field.text() == "日本語を入力 abc"; })) << field.text();

    // A selection is replaced.
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    EXPECT_TRUE(type(typing, "置き換え"));
    EXPECT_TRUE(waitUntil([&] { return field.text() == "置き換え"; })) << field.text();
    // No key event was posted at all; even the selected text was replaced through accessibility.
    EXPECT_TRUE(keys.posted().empty());
}

TEST_F(WithAnAccessibilityBus, QtCountsInUtf16AndShowsItselfWhenItsAccessibilityIsOn)
{
    const ExternalTextField field(ExternalTextField::Toolkit::qt, display, folder.path(),
                                  {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    ASSERT_TRUE(waitUntil([&] { return accessibility.focusedElement() != nullptr; }));

    // The emoji takes two UTF-16 units, so the following text lands in place only when offsets are
    // counted in UTF-16.
    EXPECT_TRUE(type(typing, "絵文字😀と"));
    EXPECT_TRUE(type(typing, "続き"));
    EXPECT_TRUE(waitUntil([&] { return field.text() == "絵文字😀と続き"; })) << field.text();
    EXPECT_TRUE(keys.posted().empty());
}

TEST_F(WithAnAccessibilityBus, FocusInAProgramWithoutAccessibilityMeansTyping)
{
    const ExternalTextField field(ExternalTextField::Toolkit::gtk, display, folder.path());
    ASSERT_TRUE(waitUntil([&] { return accessibility.focusedElement() != nullptr; }));

    // Qt's windows stay off the bus while the accessibility switch is off: no focus event.
    const testing::TextWindowTarget window(display, folder.path());
    // Waits until the new window is in front, so focus has left the GTK field.
    EXPECT_TRUE(waitUntil([&] { return workspace.frontmostApplicationProcessIdentifier() != field.pid(); }));
    EXPECT_EQ(accessibility.focusedElement(), nullptr);
    EXPECT_TRUE(type(typing, "keys"));
    EXPECT_FALSE(keys.posted().empty());
    // The GTK field stays empty, and the text went out only through the fake poster.
    EXPECT_EQ(field.text(), "");
}

TEST_F(AtspiInsertion, WithoutASessionBusNothingIsStartedAndTheKeyboardTypes)
{
    // All three variables are removed for the test's duration, leaving no bus address to connect
    // to.
    const testing::ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const testing::ScopedEnvironment noUserBus("XDG_RUNTIME_DIR", std::nullopt);
    const testing::ScopedEnvironment noAddress("AT_SPI_BUS_ADDRESS", std::nullopt);
    AtspiAccessibility accessibility(workspace, true);
    EXPECT_FALSE(accessibility.isFollowingFocus());
    EXPECT_EQ(accessibility.focusedElement(), nullptr);
    // Without a bus the process still counts as trusted.
    EXPECT_TRUE(accessibility.isProcessTrusted());

    insertion::UnicodeKeyboardTextInsertion typing(accessibility, keys, workspace, background);
    EXPECT_TRUE(type(typing, "typed"));
    // The keyboard path took over; the fake recorded two posts for this text.
    EXPECT_EQ(keys.posted().size(), 2U);
}

} // namespace
} // namespace orvane::platform
