#include "hotkey/GlobalHotkeyMonitor.h"
#include "hotkey/InputShortcut.h"
#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"
#include "platform/qt/DesktopEventMonitorFactory.h"
#include "platform/qt/QtApplicationState.h"
#include "platform/qt/QtLocalKeyboardMonitors.h"
#include "platform/x11/X11ApplicationState.h"
#include "platform/x11/X11EventTapFactory.h"
#include "platform/x11/XTestTypist.h"
#include "support/desktop/DesktopTest.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::hotkey {
namespace {

using testing::TerminalTarget;

constexpr std::uint16_t spaceKey = 49;
constexpr std::uint16_t f9Key = 0x65;

// The global hotkey monitor on the X11 desktop, as the application assembles it, with an xterm
// in front.
class HotkeyTest : public testing::DesktopTest {
protected:
    void watch(const InputShortcut& shortcut)
    {
        monitor->start(shortcut, false, [this] { reports.push_back("press"); }, [this] { reports.push_back("release"); });
        settle();
    }

    TerminalTarget terminal{display, folder.path()};
    platform::X11EventTapFactory taps{display, keymap, watcher, injected, executor};
    platform::QtLocalKeyboardMonitors localMonitors{injected, [this](unsigned keycode, bool isPress, unsigned long time) {
        return watcher.modifierFlagsAfter(keycode, isPress, time);
    }, executor};
    platform::DesktopEventMonitorFactory monitors{watcher, localMonitors};
    platform::X11ApplicationState windowSystem{display};
    platform::QtApplicationState application{windowSystem};
    std::shared_ptr<GlobalHotkeyMonitor> monitor = GlobalHotkeyMonitor::create(taps, monitors, application);
    std::vector<std::string> reports;
};

// Blocks the main thread, as a hung GUI would, until the terminal has received `text` (or five
// seconds passed); whether it did.
bool stallUntilTyped(const TerminalTarget& terminal, const std::string& text)
{
    using namespace std::chrono_literals;
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (terminal.text().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST_F(HotkeyTest, RightAltPressedWithXdotoolIsReportedAsPressAndRelease)
{
    watch(InputShortcut::defaultShortcut);
    xdotool({"keydown", "Alt_R"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    xdotool({"keyup", "Alt_R"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (std::vector<std::string>{"press", "release"}));
}

TEST_F(HotkeyTest, AltSpaceIsWithheldFromTheTargetReportedOnceAndDoesNotRepeat)
{
    watch(InputShortcut{spaceKey, platform::ModifierFlag::option, false});
    xdotool({"keydown", "Alt_L", "space"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    // Held past the server's auto-repeat delay (660 ms): no space may reach the terminal, neither
    // while Alt is down nor after Alt alone is let go (which ends the press at once).
    EXPECT_FALSE(waitUntil([&] { return !terminal.text().empty(); }, std::chrono::milliseconds(1000)));
    xdotool({"keyup", "Alt_L"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_FALSE(waitUntil([&] { return !terminal.text().empty(); }, std::chrono::milliseconds(1000)));
    xdotool({"keyup", "space"});
    // The key repeats again once released, and typing goes on as before.
    xdotool({"key", "x"});
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "x"; })) << terminal.text();
    EXPECT_EQ(reports, (std::vector<std::string>{"press", "release"}));
}

TEST_F(HotkeyTest, PiecesTypedWhileAnOrdinaryShortcutIsHeldReachTheTarget)
{
    platform::XTestTypist typist(display, keymap, watcher, injected, executor);
    watch(InputShortcut{f9Key, 0, false});
    xdotool({"keydown", "F9"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    typist.type(U"押したまま");
    // The grab ended with the press: the typed keys go to the terminal, not to the program.
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "押したまま"; })) << terminal.text();
    xdotool({"keyup", "F9"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));

    // With a modifier in the shortcut the pieces wait for the modifier and arrive while the key
    // itself is still held.
    watch(InputShortcut{spaceKey, platform::ModifierFlag::option, false});
    xdotool({"keydown", "Alt_L", "space"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    typist.type(U"、続き");
    xdotool({"keyup", "Alt_L"});
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "押したまま、続き"; })) << terminal.text();
    // Still withheld: the server's repeats of the held Space do not type.
    EXPECT_FALSE(waitUntil([&] { return terminal.text() != "押したまま、続き"; }, std::chrono::milliseconds(900)));
    xdotool({"keyup", "space"});
    EXPECT_EQ(reports, (std::vector<std::string>{"press", "release", "press", "release"}));
}

TEST_F(HotkeyTest, TheProgramsOwnTypingOfTheShortcutKeyIsNeitherReportedNorWithheld)
{
    platform::XTestTypist typist(display, keymap, watcher, injected, executor);
    watch(InputShortcut{spaceKey, 0, false});
    typist.type(U"a b c");
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "a b c"; })) << terminal.text();
    settle();
    EXPECT_TRUE(reports.empty());

    // The user's own press still counts.
    xdotool({"key", "space"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(terminal.text(), "a b c");
}

TEST_F(HotkeyTest, APressTheStalledMainThreadCannotAnswerGoesOnAndSwitchesTheTapOff)
{
    std::vector<platform::KeyboardEventType> seen;
    const platform::EventTapOptions options{platform::eventMaskBit(platform::KeyboardEventType::keyDown),
                                            platform::KeyCombination{f9Key, 0}};
    const auto tap = taps.createEventTap(options, [&](const platform::KeyboardEvent& event) {
        seen.push_back(event.type);
        return std::optional<platform::KeyboardEvent>{};
    });
    ASSERT_TRUE(tap);
    tap->setEnabled(true);
    settle();

    // The grab freezes the keyboard at the press; the main thread does not turn.
    xdotool({"key", "F9"});
    xdotool({"type", "abc"});
    EXPECT_TRUE(stallUntilTyped(terminal, "abc")) << terminal.text();

    // Back on the main thread the press is over: only the timeout reaches the callback.
    settle();
    EXPECT_EQ(seen, std::vector{platform::KeyboardEventType::tapDisabledByTimeout});
    const std::string typed = terminal.text();
    tap->setEnabled(true);
    xdotool({"key", "F9"});
    xdotool({"key", "x"});
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == typed + "x"; })) << terminal.text();
    EXPECT_EQ(seen, (std::vector{platform::KeyboardEventType::tapDisabledByTimeout, platform::KeyboardEventType::keyDown,
                                 platform::KeyboardEventType::keyUp}));
}

TEST_F(HotkeyTest, TheRepeatsOfAShortcutHeldThroughAStallDoNotFreezeTheKeyboard)
{
    using namespace std::chrono_literals;
    watch(InputShortcut{f9Key, 0, false});
    xdotool({"keydown", "F9"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));

    // Past the server's repeat delay (660 ms) the held key repeats into the grab, which the
    // stalled main thread cannot answer.
    std::this_thread::sleep_for(1s);
    xdotool({"type", "abc"});
    EXPECT_TRUE(stallUntilTyped(terminal, "abc")) << terminal.text();
    xdotool({"keyup", "F9"});

    // The release still ends the press, and the shortcut works again.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    xdotool({"key", "F9"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 4; }));
    EXPECT_EQ(reports, (std::vector<std::string>{"press", "release", "press", "release"}));
}

} // namespace
} // namespace orvane::hotkey
