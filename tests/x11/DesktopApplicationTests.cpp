#include "support/ChildProcess.h"
#include "support/desktop/DesktopTest.h"
#include "support/RunOrvane.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using namespace std::chrono_literals;

// Where a window lies on the screen.
struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole desktop application (`orvane` without arguments) as a user meets it: on the test's X
// server with a window manager, with a home of its own, its microphone and recogniser replaying
// the sample recording.
class DesktopApplication : public testing::DesktopTest {
protected:
    DesktopApplication()
    {
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        waitForWindowManager();
    }

    ~DesktopApplication() override
    {
        // Ended in order where a test has not ended it itself.
        if (application) {
            (void)orvane({"quit"});
            application->wait(10s);
        }
    }

    // The application's settings before it starts.
    void writeSettings(const std::string& entries)
    {
        const auto settings = home / ".config" / "app.orvane.Orvane";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "defaults.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" << entries
                                                 << "</dict></plist>\n";
    }

    [[nodiscard]] testing::EnvironmentVariables environment() const
    {
        const std::filesystem::path samples = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "samples";
        return {{"LANG", "C.UTF-8"},
                {"LC_ALL", ""},
                {"LC_MESSAGES", ""},
                {"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                {"XDG_RUNTIME_DIR", runtime.string()},
                {"XDG_CURRENT_DESKTOP", ""},
                {"ORVANE_REPLAY_AUDIO", (samples / "tenki.wav").string()},
                {"ORVANE_REPLAY_RESULTS", (samples / "tenki.json").string()}};
    }

    void start()
    {
        application = std::make_unique<testing::ChildProcess>(std::vector{testing::orvaneExecutable()},
                                                               std::vector<std::pair<int, int>>{}, environment());
    }

    // Runs `orvane arguments` to its end; its exit code.
    [[nodiscard]] int orvane(const std::vector<std::string>& arguments) const
    {
        return testing::runOrvane(arguments, {}, environment()).exitCode;
    }

    // A window named `title` is on the screen.
    [[nodiscard]] static bool windowShown(const std::string& title)
    {
        return testing::run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}) == 0;
    }

    // The frame of the recording overlay while it is on the screen: the application's one
    // mapped window that the window manager does not manage.
    [[nodiscard]] std::optional<Frame> overlay()
    {
        Display* connection = display.handle();
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Frame> found;
        if (!XQueryTree(connection, display.rootWindow(), &root, &parent, &children, &count)) return found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(connection, children[i], &attributes)) continue;
            if (attributes.map_state != IsViewable || !attributes.override_redirect) continue;
            XClassHint hint{};
            if (!XGetClassHint(connection, children[i], &hint)) continue;
            const bool ours = std::string(hint.res_class ? hint.res_class : "") == "Orvane";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (ours) found = Frame{attributes.x, attributes.y, attributes.width, attributes.height};
        }
        if (children) XFree(children);
        return found;
    }

    std::filesystem::path home = folder / "home";
    std::filesystem::path runtime = folder / "runtime";
    std::unique_ptr<testing::ChildProcess> application;

private:
    void waitForWindowManager()
    {
        windowManager_ = std::make_unique<testing::ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
        const Atom check = XInternAtom(display.handle(), "_NET_SUPPORTING_WM_CHECK", False);
        if (!waitUntil([&] {
                Atom type = None;
                int format = 0;
                unsigned long items = 0;
                unsigned long remaining = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display.handle(), display.rootWindow(), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &items, &remaining, &data);
                if (data) XFree(data);
                return items == 1;
            }))
            throw std::runtime_error("the window manager did not start");
    }

    std::unique_ptr<testing::ChildProcess> windowManager_;
};

TEST_F(DesktopApplication, TheFirstLaunchShowsTheOnboardingAndALaterStartReachesTheRunningOne)
{
    start();
    ASSERT_TRUE(waitUntil([] { return windowShown("Welcome to Orvane"); }, 30s));

    // Closing the last window does not end the application; opening it again shows the
    // onboarding again, as it was not completed.
    // The window manager's close (openbox closes the active window on Alt+F4).
    ASSERT_EQ(testing::run({"xdotool", "search", "--name", "^Welcome to Orvane$", "windowactivate", "--sync"}), 0);
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(waitUntil([] { return !windowShown("Welcome to Orvane"); }));
    EXPECT_EQ(orvane({}), 0) << "a second start hands over to the running application and ends";
    EXPECT_TRUE(waitUntil([] { return windowShown("Welcome to Orvane"); }));

    EXPECT_EQ(orvane({"quit"}), 0);
    EXPECT_EQ(application->wait(10s), 0);
    application.reset();
    EXPECT_EQ(orvane({"quit"}), 1) << "nothing runs any more";
}

TEST_F(DesktopApplication, TheShortcutShowsTheOverlayAndTheSpeechArrivesInTheFocusedTerminal)
{
    writeSettings("<key>onboarding.completed</key><true/>"
                  "<key>settings.inputTiming</key><string>streaming</string>");
    testing::TerminalTarget terminal(display, folder.path());
    start();

    // The application watches the shortcut once it has started: press until the overlay shows.
    std::optional<Frame> shown;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        terminal.focus(display);
        xdotool({"keydown", "Alt_R"});
        if (waitUntil([&] { return (shown = overlay()).has_value(); }, 3s)) break;
        xdotool({"keyup", "Alt_R"});
    }
    ASSERT_TRUE(shown.has_value()) << "no overlay while the shortcut is held";
    // Centred near the bottom of the screen (1280 × 800, no panels), at the recording size.
    EXPECT_EQ(shown->width, 132);
    EXPECT_EQ(shown->height, 44);
    EXPECT_EQ(shown->x, (1280 - 132) / 2);
    EXPECT_EQ(shown->y, 800 - 42 - 44);

    // The sample lasts a little over three seconds.
    waitUntil([] { return false; }, 4s);
    xdotool({"keyup", "Alt_R"});
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "今日は、いい天気ですね。"; }, 20s)) << terminal.text();
    EXPECT_TRUE(waitUntil([&] { return !overlay().has_value(); }, 10s));
}

} // namespace
} // namespace orvane::cli
