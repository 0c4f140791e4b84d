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
#include "support/KeyboardEventPrinter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QRasterWindow>
#include <QShortcut>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using Type = KeyboardEventType;

// A window of this application that collects the text of the key presses it receives.
class TextWindow final : public QRasterWindow {
public:
    QString typed;

protected:
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
};

class LocalMonitorTest : public testing::DesktopTest {
protected:
    LocalMonitorTest()
    {
        window.resize(200, 100);
        window.show();
        focusWindow();
    }

    void focusWindow()
    {
        const auto id = static_cast<Window>(window.winId());
        EXPECT_TRUE(waitUntil([&] {
            try {
                display.checked("focusing the window", [&] { XSetInputFocus(display.handle(), id, RevertToPointerRoot, CurrentTime); });
            } catch (const std::system_error&) {
                return false; // not mapped yet
            }
            return QGuiApplication::focusWindow() == &window;
        }));
    }

    TextWindow window;
    QtLocalKeyboardMonitors local{injected, [this](unsigned keycode, bool isPress, unsigned long time) {
        return watcher.modifierFlagsAfter(keycode, isPress, time);
    }, executor};
    std::vector<KeyboardEvent> seen;
};

TEST_F(LocalMonitorTest, KeysOfTheOwnWindowsAreTranslatedAndMayBeWithheld)
{
    const auto monitor = local.add(eventMaskBit(Type::keyDown) | eventMaskBit(Type::keyUp) | eventMaskBit(Type::flagsChanged),
                                   [this](const KeyboardEvent& event) -> std::optional<KeyboardEvent> {
                                       seen.push_back(event);
                                       // The monitor keeps "a" from the window.
                                       if (event.type == Type::keyDown && event.keyCode == 0) return std::nullopt;
                                       return event;
                                   });
    testing::InjectingClient otherProgram;
    otherProgram.tap("a");
    otherProgram.press("Shift_L");
    otherProgram.tap("b");
    otherProgram.release("Shift_L");
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 6; }));
    const std::vector<KeyboardEvent> expected{
        {Type::keyDown, 0, 0, false, 0},
        {Type::keyUp, 0, 0, false, 0},
        {Type::flagsChanged, KeyCode::shift, ModifierFlag::shift, false, 0},
        {Type::keyDown, 0x0B, ModifierFlag::shift, false, 0},
        {Type::keyUp, 0x0B, ModifierFlag::shift, false, 0},
        {Type::flagsChanged, KeyCode::shift, 0, false, 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(window.typed.toStdString(), "B");
}

TEST_F(LocalMonitorTest, AWithheldPressTriggersNoShortcut)
{
    int triggered = 0;
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&triggered] { ++triggered; });
    xdotool({"key", "ctrl+q"});
    ASSERT_TRUE(waitUntil([&] { return triggered == 1; }));

    const auto monitor = local.add(eventMaskBit(Type::keyDown), [](const KeyboardEvent&) -> std::optional<KeyboardEvent> {
        return std::nullopt;
    });
    bool seenByAnotherMonitor = false;
    const auto later = local.add(eventMaskBit(Type::keyDown), [&](const KeyboardEvent& event) -> std::optional<KeyboardEvent> {
        seenByAnotherMonitor = true;
        return event;
    });
    xdotool({"key", "ctrl+q"});
    xdotool({"key", "x"});
    settle();
    EXPECT_TRUE(waitUntil([&] { return watcher.modifierFlags() == 0; }));
    settle();
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(seenByAnotherMonitor);
    EXPECT_TRUE(window.typed.isEmpty());
}

TEST_F(LocalMonitorTest, TheProgramsOwnTypingIntoItsWindowArrivesExactlyAndIsMarked)
{
    const auto monitor = local.add(eventMaskBit(Type::keyDown), [this](const KeyboardEvent& event) {
        seen.push_back(event);
        return std::optional(event);
    });
    XTestTypist typist(display, keymap, watcher, injected, executor);
    typist.type(U"Qt でも届く");
    ASSERT_TRUE(waitUntil([&] { return window.typed == QStringLiteral("Qt でも届く"); })) << window.typed.toStdString();
    ASSERT_FALSE(seen.empty());
    for (const auto& event : seen) EXPECT_EQ(event.sourceUserData, ownEventMarker) << ::testing::PrintToString(event);
}

// The window system's answer: whether this process owns the active window.
class ApplicationStateTest : public LocalMonitorTest {};

TEST_F(ApplicationStateTest, TheApplicationIsActiveWhileItsWindowHasTheFocus)
{
    X11ApplicationState windowSystem(display);
    QtApplicationState application(windowSystem);
    EXPECT_TRUE(waitUntil([&] { return windowSystem.isActive(); }));
    EXPECT_TRUE(application.isActive());

    testing::TerminalTarget terminal(display, folder.path());
    EXPECT_TRUE(waitUntil([&] { return !windowSystem.isActive() && !application.isActive(); }));
}

TEST_F(ApplicationStateTest, WithAWindowManagerTheActiveWindowDecides)
{
    // openbox names the active window on the root window.
    testing::ChildProcess windowManager({"openbox", "--sm-disable"});
    const Atom check = XInternAtom(display.handle(), "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(waitUntil([&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display.handle(), display.rootWindow(), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data);
        if (data) XFree(data);
        return count == 1;
    }));
    X11ApplicationState windowSystem(display);
    window.requestActivate();
    focusWindow();
    EXPECT_TRUE(waitUntil([&] { return windowSystem.isActive(); }));

    // openbox gives the new terminal the focus and names it active.
    testing::TerminalTarget terminal(display, folder.path());
    EXPECT_TRUE(waitUntil([&] { return !windowSystem.isActive(); }));
}

// The shortcut pressed while this application is active goes to its window, and the local
// monitors report it.
TEST_F(ApplicationStateTest, AnOrdinaryShortcutInTheActiveApplicationReachesItsWindowAndIsReported)
{
    X11EventTapFactory taps(display, keymap, watcher, injected, executor);
    DesktopEventMonitorFactory monitors(watcher, local);
    X11ApplicationState windowSystem(display);
    QtApplicationState application(windowSystem);
    const auto monitor = hotkey::GlobalHotkeyMonitor::create(taps, monitors, application);
    std::vector<std::string> reports;
    monitor->start(hotkey::InputShortcut{49, ModifierFlag::option, false}, false, [&] { reports.push_back("press"); },
                   [&] { reports.push_back("release"); });
    ASSERT_TRUE(waitUntil([&] { return application.isActive(); }));

    xdotool({"keydown", "Alt_L", "space"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    xdotool({"keyup", "space", "Alt_L"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return window.typed == QStringLiteral(" "); })) << window.typed.toStdString();
}

} // namespace
} // namespace orvane::platform
