/*
 * Checks how the X11 keyboard watcher reports keys pressed on the test's X server. The fixture's
 * monitor is added at construction for key-down, key-up and modifier-change events, and it appends
 * each report to seen in arrival order. Keys come either from a separate injecting client or from
 * the program's own XTestTypist. Each test compares the reported type, key code, flags and marker
 * with a fixed list.
 */
#include "platform/x11/X11KeyboardWatcher.h"

#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"
#include "platform/x11/XTestTypist.h"
#include "support/desktop/DesktopTest.h"
#include "support/KeyboardEventPrinter.h"

#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using Type = KeyboardEventType;

class KeyboardWatcherTest : public testing::DesktopTest {
protected:
    std::vector<KeyboardEvent> seen;
    // The monitor lives as long as the fixture, so seen keeps filling for the whole test.
    std::unique_ptr<EventMonitor> monitor = watcher.addMonitor(
        eventMaskBit(Type::keyDown) | eventMaskBit(Type::keyUp) | eventMaskBit(Type::flagsChanged),
        [this](const KeyboardEvent& event) { seen.push_back(event); });
};

TEST_F(KeyboardWatcherTest, AnotherProgramsPressOfRightAltIsAModifierChange)
{
    testing::InjectingClient otherProgram;
    otherProgram.press("Alt_R");
    otherProgram.release("Alt_R");
    otherProgram.tap("a");
    // Four reports are expected: Alt down and up, then a down and up. The equality check below
    // also rejects any extra report that has arrived by then.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    const std::vector<KeyboardEvent> expected{
        {Type::flagsChanged, KeyCode::rightOption, ModifierFlag::option, false, 0},
        {Type::flagsChanged, KeyCode::rightOption, 0, false, 0},
        {Type::keyDown, 0, 0, false, 0},
        {Type::keyUp, 0, 0, false, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(KeyboardWatcherTest, FlagsFollowTheModifierKeysHeldNotTheModifierBits)
{
    testing::InjectingClient otherProgram;
    struct Case {
        const char* key;
        std::uint16_t keyCode;
        std::uint64_t flag;
    };
    for (const auto& c : {Case{"Shift_L", KeyCode::shift, ModifierFlag::shift},
                          Case{"Shift_R", KeyCode::rightShift, ModifierFlag::shift},
                          Case{"Control_L", KeyCode::control, ModifierFlag::control},
                          Case{"Control_R", KeyCode::rightControl, ModifierFlag::control},
                          Case{"Alt_L", KeyCode::option, ModifierFlag::option},
                          Case{"Super_L", KeyCode::command, ModifierFlag::command},
                          Case{"Super_R", KeyCode::rightCommand, ModifierFlag::command}}) {
        // Cleared for each case so that each case compares only its own four reports.
        seen.clear();
        otherProgram.press(c.key);
        // Space is key code 49 and carries the held modifier's flag on both its down and its up;
        // releasing the modifier returns the flags to 0.
        otherProgram.tap("space");
        otherProgram.release(c.key);
        ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; })) << c.key;
        const std::vector<KeyboardEvent> expected{
            {Type::flagsChanged, c.keyCode, c.flag, false, 0},
            {Type::keyDown, 49, c.flag, false, 0},
            {Type::keyUp, 49, c.flag, false, 0},
            {Type::flagsChanged, c.keyCode, 0, false, 0},
        };
        EXPECT_EQ(seen, expected) << c.key;
    }
}

TEST_F(KeyboardWatcherTest, TheProgramsOwnTypingIsMarkedAndOtherProgramsInjectionsAreNot)
{
    XTestTypist typist(display, keymap, watcher, injected, executor);
    bool done = false;
    typist.type(U"aA 漢", [&done](std::error_code, std::size_t) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    testing::InjectingClient otherProgram;
    otherProgram.tap("b");
    // a, Shift+A, space and the borrowed key: five keys down and up, then xdotool's b.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 12; }));
    // There must be exactly twelve reports: ten from the typist and two from the other client.
    ASSERT_EQ(seen.size(), 12u);
    // Only the typist's ten events carry ownEventMarker; the other client's b, key code 0x0B, has
    // 0 in that field.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(seen[i].sourceUserData, ownEventMarker) << "event " << i;
    }
    EXPECT_EQ(seen[10], (KeyboardEvent{Type::keyDown, 0x0B, 0, false, 0}));
    EXPECT_EQ(seen[11], (KeyboardEvent{Type::keyUp, 0x0B, 0, false, 0}));
    // The Shift used to type A has been released by the time typing ends.
    EXPECT_FALSE(watcher.isTypingModifierHeld());
}

} // namespace
} // namespace orvane::platform
