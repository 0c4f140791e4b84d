#include "platform/FocusLocator.h"
#include "platform/x11/X11FocusLocator.h"
#include "support/ChildProcess.h"
#include "support/desktop/DesktopApplicationTest.h"
#include "support/desktop/DesktopTest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cli {
namespace {

using namespace std::chrono_literals;

// Set before the Xvfb of the binary starts: two monitors of a common laptop size side by side.
[[maybe_unused]] const int screen = ::setenv("ORVANE_TEST_SCREEN", "2732x768x24", 1);

// A rectangle of the root window.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] bool contains(const Area& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
};

class SmallScreens : public testing::DesktopApplicationTest {
protected:
    SmallScreens()
    {
        for (const auto& monitor : {std::vector<std::string>{"xrandr", "--setmonitor", "left", "1366/361x768/203+0+0", "none"},
                                    std::vector<std::string>{"xrandr", "--setmonitor", "right", "1366/361x768/203+1366+0",
                                                             "none"}})
            EXPECT_EQ(testing::run(monitor), 0);
    }

    // The frame that the window manager draws around the application's window named `title`:
    // the window with _NET_FRAME_EXTENTS around it.
    [[nodiscard]] std::optional<Area> frameOf(const std::string& title)
    {
        Display* connection = display.handle();
        std::optional<Area> found;
        const auto visit = [&](Window window) {
            char* name = nullptr;
            if (!XFetchName(connection, window, &name) || !name) return;
            const bool named = title == name;
            XFree(name);
            if (named) found = frameOfClient(window);
        };
        Window root = None;
        Window parent = None;
        Window* frames = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, display.rootWindow(), &root, &parent, &frames, &count)) return found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            visit(frames[i]);
            Window* clients = nullptr;
            unsigned int clientCount = 0;
            if (XQueryTree(connection, frames[i], &root, &parent, &clients, &clientCount)) {
                for (unsigned int j = 0; j < clientCount && !found; ++j) visit(clients[j]);
                if (clients) XFree(clients);
            }
        }
        if (frames) XFree(frames);
        return found;
    }

    // The frame around the client `window` while it is viewable: its area on the root window
    // with _NET_FRAME_EXTENTS around it.
    [[nodiscard]] std::optional<Area> frameOfClient(Window window)
    {
        Display* connection = display.handle();
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(connection, window, display.rootWindow(), 0, 0, &x, &y, &child);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        long extents[4] = {0, 0, 0, 0};
        if (XGetWindowProperty(connection, window, XInternAtom(connection, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success && data && count == 4) {
            const auto* values = reinterpret_cast<const long*>(data);
            std::copy(values, values + 4, extents);
        }
        if (data) XFree(data);
        return Area{x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                    x + attributes.width + static_cast<int>(extents[1]),
                    y + attributes.height + static_cast<int>(extents[3])};
    }

    // The window manager's own window around the client `window` (its child of the root window).
    [[nodiscard]] std::optional<Area> managerFrameOf(Window window)
    {
        Display* connection = display.handle();
        for (;;) {
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(connection, window, &root, &parent, &children, &count)) return std::nullopt;
            if (children) XFree(children);
            if (parent == root) break;
            window = parent;
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, window, &attributes)) return std::nullopt;
        const int border = 2 * attributes.border_width;
        return Area{attributes.x, attributes.y, attributes.x + attributes.width + border,
                    attributes.y + attributes.height + border};
    }

    // A terminal of its own in `name`, moved to (x, y) of the root window.
    [[nodiscard]] std::unique_ptr<testing::TerminalTarget> terminalAt(const std::string& name, int x, int y)
    {
        const auto place = folder.path() / name;
        std::filesystem::create_directories(place);
        auto terminal = std::make_unique<testing::TerminalTarget>(display, place);
        xdotool({"windowmove", "--sync", std::to_string(terminal->window()), std::to_string(x), std::to_string(y)});
        return terminal;
    }

    // Gives `terminal` the keyboard focus through the window manager, as a click would.
    void activate(const testing::TerminalTarget& terminal)
    {
        xdotool({"windowactivate", "--sync", std::to_string(terminal.window())});
    }

    // The monitor that holds all of `area`.
    [[nodiscard]] std::string monitorHolding(const std::optional<Area>& area) const
    {
        if (!area) return "none (not shown)";
        if (leftMonitor.contains(*area)) return "left";
        if (rightMonitor.contains(*area)) return "right";
        return "neither (" + std::to_string(area->left) + "," + std::to_string(area->top) + ".." +
               std::to_string(area->right) + "," + std::to_string(area->bottom) + ")";
    }

    // Presses the shortcut until the overlay shows (the application watches it once it has
    // started) and keeps it held; the overlay's area.
    [[nodiscard]] std::optional<Area> holdShortcutUntilOverlay(const testing::TerminalTarget& focused)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            activate(focused);
            xdotool({"keydown", "Alt_R"});
            std::optional<testing::WindowFrame> shown;
            if (waitUntil([&] { return (shown = overlay()).has_value(); }, 3s))
                return Area{shown->x, shown->y, shown->x + shown->width, shown->y + shown->height};
            xdotool({"keyup", "Alt_R"});
        }
        return std::nullopt;
    }

    const Area leftMonitor{0, 0, 1366, 768};
    const Area rightMonitor{1366, 0, 2732, 768};
};

TEST_F(SmallScreens, EveryWindowsFrameFitsTheMonitorItOpensOn)
{
    // With no window focused, the onboarding opens on the pointer's monitor.
    xdotool({"mousemove", "--sync", "300", "300"});
    start();
    ASSERT_TRUE(waitUntil([] { return windowShown("Welcome to Orvane"); }, 30s));
    const auto onboarding = frameOf("Welcome to Orvane");
    ASSERT_TRUE(onboarding);
    EXPECT_TRUE(leftMonitor.contains(*onboarding));
    ASSERT_EQ(orvane({"quit"}), 0);
    ASSERT_TRUE(application->wait(10s).has_value());

    // The settings window is taller than the monitor would hold with its title bar. A second
    // start shows it once the first listens.
    const auto socket = runtime / "app.orvane.Orvane" / "instance.socket";
    std::filesystem::remove(socket);
    writeSettings("<key>onboarding.completed</key><true/>");
    start();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 30s));
    ASSERT_EQ(orvane({}), 0);
    ASSERT_TRUE(waitUntil([] { return windowShown("Orvane Settings"); }, 30s));
    std::optional<Area> settings;
    // The frame settles once the window manager has told its size.
    EXPECT_TRUE(waitUntil([&] {
        settings = frameOf("Orvane Settings");
        return settings && leftMonitor.contains(*settings);
    })) << (settings ? std::to_string(settings->top) + ".." + std::to_string(settings->bottom) : "no frame");
}

TEST_F(SmallScreens, TheLocatorTellsTheActiveWindowsFrameAndThePointer)
{
    const auto terminal = terminalAt("terminal", 1366 + 200, 150);
    activate(*terminal);
    xdotool({"mousemove", "--sync", "300", "400"});
    const platform::X11FocusLocator locator;
    const platform::FocusLocation focus = locator.locateFocus();
    const auto frame = managerFrameOf(terminal->window());
    ASSERT_TRUE(frame);
    ASSERT_TRUE(focus.focusedWindowFrame);
    EXPECT_EQ(*focus.focusedWindowFrame, (platform::DesktopRect{frame->left, frame->top, frame->right - frame->left,
                                                                frame->bottom - frame->top}));
    EXPECT_GE(frame->left, 1366);
    EXPECT_EQ(focus.pointer, (platform::DesktopPoint{300, 400}));

    // A minimized window is nowhere on the screen.
    xdotool({"windowminimize", "--sync", std::to_string(terminal->window())});
    EXPECT_EQ(locator.locateFocus().focusedWindowFrame, std::nullopt);
}

TEST_F(SmallScreens, TheOverlayAppearsOnTheMonitorOfTheFocusedWindowAtEveryShow)
{
    writeSettings("<key>onboarding.completed</key><true/>");
    const auto left = terminalAt("left", 100, 100);
    const auto right = terminalAt("right", 1366 + 100, 100);
    // The pointer stays on the left: the focused window decides.
    xdotool({"mousemove", "--sync", "20", "20"});
    start();
    for (const auto& [terminal, monitor] : {std::pair{right.get(), "right"}, std::pair{left.get(), "left"},
                                            std::pair{right.get(), "right"}}) {
        SCOPED_TRACE(std::string("focused on the ") + monitor);
        const auto shown = holdShortcutUntilOverlay(*terminal);
        EXPECT_EQ(monitorHolding(shown), monitor);
        xdotool({"keyup", "Alt_R"});
        ASSERT_TRUE(waitUntil([&] { return !overlay().has_value(); }, 20s));
    }
}

TEST_F(SmallScreens, TheSettingsOpenOnTheMonitorOfTheFocusedWindowEachTimeTheyAreShown)
{
    writeSettings("<key>onboarding.completed</key><true/>");
    const auto left = terminalAt("left", 100, 100);
    const auto right = terminalAt("right", 1366 + 100, 100);
    xdotool({"mousemove", "--sync", "20", "20"});
    const auto socket = runtime / "app.orvane.Orvane" / "instance.socket";
    start();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 30s));
    for (const auto& [terminal, monitor] : {std::pair{right.get(), "right"}, std::pair{left.get(), "left"}}) {
        SCOPED_TRACE(std::string("focused on the ") + monitor);
        activate(*terminal);
        // A second start shows the settings of the running application.
        ASSERT_EQ(orvane({}), 0);
        ASSERT_TRUE(waitUntil([] { return windowShown("Orvane Settings"); }, 30s));
        std::optional<Area> settings;
        // The frame settles once the window manager has told its size.
        EXPECT_TRUE(waitUntil([&] { return monitorHolding(settings = frameOf("Orvane Settings")) == monitor; }))
            << monitorHolding(settings);
        // The window manager's close (openbox closes the active window on Alt+F4).
        ASSERT_EQ(testing::run({"xdotool", "search", "--name", "^Orvane Settings$", "windowactivate", "--sync"}), 0);
        xdotool({"key", "alt+F4"});
        ASSERT_TRUE(waitUntil([] { return !windowShown("Orvane Settings"); }));
    }
}

} // namespace
} // namespace orvane::cli
