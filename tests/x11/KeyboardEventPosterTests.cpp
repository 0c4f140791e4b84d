#include "platform/x11/X11KeyboardEventPoster.h"

#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/ModifierFlag.h"
#include "platform/x11/XTestTypist.h"
#include "support/ChildProcess.h"
#include "support/desktop/DesktopTest.h"
#include "support/FakeAccessibility.h"
#include "support/FakeWorkspace.h"

#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using testing::TerminalTarget;

class KeyboardEventPosterTest : public testing::DesktopTest {
protected:
    // Runs `insertion.insert(text)` on the main executor and waits until the typist has settled.
    void insert(const std::string& text)
    {
        const auto inserting = async::spawn(executor, insertion.insert(text));
        ASSERT_TRUE(waitUntil([&] { return inserting.isDone(); }));
        inserting.get();
        bool settled = false;
        typist.whenSettled([&settled] { settled = true; });
        ASSERT_TRUE(waitUntil([&] { return settled; }));
    }

    // Presses and releases `keyCode` with `flags` through the port, from a background thread.
    void pressShortcut(std::uint16_t keyCode, std::uint64_t flags)
    {
        auto source = poster.createEventSource(EventSourceStateID::hidSystemState);
        source->setUserData(ownEventMarker);
        std::vector<SyntheticKeyboardEvent> events;
        for (const bool down : {true, false}) {
            auto event = source->createKeyboardEvent(keyCode, down);
            event->flags = flags;
            events.push_back(*event);
        }
        const auto posting = async::spawn(background, poster.post(EventTapLocation::hid, std::move(events)));
        ASSERT_TRUE(waitUntil([&] { return posting.isDone(); }));
        EXPECT_TRUE(posting.get().delivered());
    }

    TerminalTarget terminal{display, folder.path()};
    XTestTypist typist{display, keymap, watcher, injected, executor};
    X11KeyboardEventPoster poster{typist, keymap, executor};
    orvane::testing::FakeAccessibility accessibility{};
    orvane::testing::FakeWorkspace workspace{};
    async::ThreadPool background{1};
    insertion::UnicodeKeyboardTextInsertion insertion{accessibility, poster, workspace, background};
};

TEST_F(KeyboardEventPosterTest, UnicodeKeyboardInsertionTypesExactlyThroughThePort)
{
    accessibility.hasFocusedElement = false;
    // Chunks of at most 20 UTF-16 units, each with a key-down and a key-up event: every character
    // arrives once, whole, in order, whichever chunk it is in.
    const std::string text = "音声入力のテストです。Latin and 数字 0123 ✓ 𠮷野家😀 e\u0301 — 終わり\n";
    insert(text);
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == text; })) << terminal.text();
}

TEST_F(KeyboardEventPosterTest, CommandVPressesControlWithTheKeyThatTypesVInTheLayout)
{
    pressShortcut(9, ModifierFlag::command);
    // xterm passes Control+V on as the control character SYN.
    ASSERT_TRUE(waitUntil([&] { return terminal.text() == "\x16"; })) << terminal.text();

    // On Dvorak the V position types "k": the shortcut still means the key with "v", a plain key
    // its position.
    ASSERT_EQ(testing::run({"setxkbmap", "-layout", "us", "-variant", "dvorak"}), 0);
    settle();
    pressShortcut(9, ModifierFlag::command);
    pressShortcut(9, 0);
    const bool arrived = waitUntil([&] { return terminal.text() == "\x16\x16k"; });
    ASSERT_EQ(testing::run({"setxkbmap", "-layout", "us"}), 0);
    EXPECT_TRUE(arrived) << terminal.text();
}

} // namespace
} // namespace orvane::platform
