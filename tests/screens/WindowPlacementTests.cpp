#include "support/ChildProcess.h"
#include "support/desktop/DesktopApplicationTest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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
        const Atom extentsAtom = XInternAtom(connection, "_NET_FRAME_EXTENTS", False);
        std::optional<Area> found;
        const auto visit = [&](Window window) {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (!XFetchName(connection, window, &name) || !name) return;
            const bool named = title == name;
            XFree(name);
            if (!named || !XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable)
                return;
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
            if (XGetWindowProperty(connection, window, extentsAtom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                   &remaining, &data) == Success && data && count == 4) {
                const auto* values = reinterpret_cast<const long*>(data);
                std::copy(values, values + 4, extents);
            }
            if (data) XFree(data);
            found = Area{x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                         x + attributes.width + static_cast<int>(extents[1]),
                         y + attributes.height + static_cast<int>(extents[3])};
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

    const Area leftMonitor{0, 0, 1366, 768};
};

TEST_F(SmallScreens, EveryWindowsFrameFitsTheMonitorItOpensOn)
{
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

} // namespace
} // namespace orvane::cli
