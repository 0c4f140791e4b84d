#include "support/ChildProcess.h"
#include "support/desktop/DesktopApplicationTest.h"
#include "support/RunOrvane.h"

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

using DesktopApplication = testing::DesktopApplicationTest;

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
    std::optional<testing::WindowFrame> shown;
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

// Where the desktop owns the key binding (Wayland), it calls `orvane hotkey press` and `release`:
// the running application takes them as the shortcut's press and release.
TEST_F(DesktopApplication, TheRemoteControlDrivesADictationIntoTheFocusedTerminal)
{
    writeSettings("<key>onboarding.completed</key><true/>"
                  "<key>settings.inputTiming</key><string>streaming</string>");
    testing::TerminalTarget terminal(display, folder.path());
    start();

    // A press that reaches the application before it has started is dropped: press until the
    // overlay shows; the release of a dropped press is ignored.
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        terminal.focus(display);
        if (orvane({"hotkey", "press"}) == 0 && waitUntil([&] { return overlay().has_value(); }, 3s)) {
            shown = true;
            break;
        }
        (void)orvane({"hotkey", "release"});
        waitUntil([] { return false; }, 500ms);
    }
    ASSERT_TRUE(shown) << "no overlay after orvane hotkey press";

    // The sample lasts a little over three seconds.
    waitUntil([] { return false; }, 4s);
    EXPECT_EQ(orvane({"hotkey", "release"}), 0);
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == "今日は、いい天気ですね。"; }, 20s)) << terminal.text();
    EXPECT_TRUE(waitUntil([&] { return !overlay().has_value(); }, 10s));
}

} // namespace
} // namespace orvane::cli
