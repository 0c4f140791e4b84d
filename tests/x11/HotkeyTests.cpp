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

#include <memory>
#include <string>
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

} // namespace
} // namespace orvane::hotkey
