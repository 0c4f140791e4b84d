/*
 * Exercises ShortcutCaptureController, which records the next key or lone modifier typed into one
 * of the program's windows as an InputShortcut. CaptureDesktop makes this application active and
 * connects a FakeKeyboard to the same monitor factory the controller installs its local monitors
 * on, and startCapture collects every captured shortcut. The tests check which key sequences end a
 * capture and with what result, that the window sees no event during a capture, and that the
 * handler runs only after the monitors are gone. They also cover a second start, stopCapture, and
 * isCapturing observers.
 */
#include "hotkey/ShortcutCaptureController.h"
#include "platform/KeyCode.h"
#include "support/FakeApplicationState.h"
#include "support/FakeEventMonitors.h"
#include "support/FakeEventTap.h"
#include "support/FakeKeyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::hotkey {
namespace {

using platform::KeyCode;

constexpr std::uint16_t space = 49;
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t escape = 53;

// One of the program's windows has the focus; its key events pass the local monitors.
struct CaptureDesktop {
    testing::FakeEventTapFactory taps;
    testing::FakeEventMonitorFactory monitors;
    testing::FakeApplicationState application{};
    testing::FakeKeyboard keyboard{taps, monitors, application};
    // Unlike GlobalHotkeyMonitor, the controller is given only the monitor factory and installs no
    // tap.
    std::shared_ptr<ShortcutCaptureController> controller = ShortcutCaptureController::create(monitors);
    std::vector<InputShortcut> captured;

    // The application is made active in the constructor body, after every member exists and before
    // any capture starts.
    CaptureDesktop() { application.active = true; }

    void startCapture()
    {
        // Every result is appended, so a second call to the handler would show up as a second
        // element.
        controller->startCapture([this](const InputShortcut& shortcut) { captured.push_back(shortcut); });
    }
};

enum class Act { press, repeat, release };

struct Step {
    Act act;
    std::uint16_t key;
};

TEST(ShortcutCaptureController, CapturesTheFirstKeyOrLoneModifier)
{
    // A key-down, or an auto-repeat, captures at once with the modifiers then held, Caps Lock
    // excluded. A modifier captures as modifier-only when it is released after being the last key
    // pressed. Caps Lock alone, the two Options sharing one flag, and a release with no press
    // leave the capture running. 0x9E0000 is the five modifier bits together.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::optional<InputShortcut> captured;
    } cases[] = {
        {"Option+Space", {{Act::press, KeyCode::option}, {Act::press, space}}, InputShortcut{space, 0x80000, false}},
        {"right Option alone", {{Act::press, KeyCode::rightOption}, {Act::release, KeyCode::rightOption}},
         InputShortcut{KeyCode::rightOption, 0, true}},
        {"right Option held, Command pressed and released",
         {{Act::press, KeyCode::rightOption}, {Act::press, KeyCode::command}, {Act::release, KeyCode::command}},
         InputShortcut{KeyCode::command, 0, true}},
        {"left and right Option share a flag",
         {{Act::press, KeyCode::rightOption},
          {Act::press, KeyCode::option},
          {Act::release, KeyCode::option},
          {Act::release, KeyCode::rightOption}},
         std::nullopt},
        {"Caps Lock is ignored", {{Act::press, KeyCode::capsLock}, {Act::release, KeyCode::capsLock}}, std::nullopt},
        {"Caps Lock between a modifier's press and release",
         {{Act::press, KeyCode::shift}, {Act::press, KeyCode::capsLock}, {Act::release, KeyCode::shift}},
         InputShortcut{KeyCode::shift, 0, true}},
        {"Shift with Caps Lock on and A",
         {{Act::press, KeyCode::capsLock}, {Act::release, KeyCode::capsLock}, {Act::press, KeyCode::shift}, {Act::press, keyA}},
         InputShortcut{keyA, 0x20000, false}},
        {"Escape alone", {{Act::press, escape}}, InputShortcut{escape, 0, false}},
        {"an auto-repeat counts", {{Act::repeat, keyA}}, InputShortcut{keyA, 0, false}},
        {"all five modifiers and F5",
         {{Act::press, KeyCode::control},
          {Act::press, KeyCode::option},
          {Act::press, KeyCode::shift},
          {Act::press, KeyCode::command},
          {Act::press, KeyCode::function},
          {Act::press, 96}},
         InputShortcut{96, 0x9E0000, false}},
        {"a modifier released without its press", {{Act::release, KeyCode::rightShift}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDesktop desktop;
        desktop.startCapture();
        for (const auto& step : c.steps) {
            const bool reached = step.act == Act::press     ? desktop.keyboard.press(step.key)
                               : step.act == Act::repeat    ? desktop.keyboard.repeat(step.key)
                                                            : desktop.keyboard.release(step.key);
            // Until the capture ends, the window sees none of it.
            EXPECT_FALSE(reached);
        }
        // A finished capture removes its local monitors, so the next key press reaches the window
        // again.
        if (c.captured) {
            EXPECT_EQ(desktop.captured, std::vector<InputShortcut>{*c.captured});
            EXPECT_FALSE(desktop.controller->isCapturing());
            EXPECT_EQ(desktop.monitors.localMonitorCount(), 0u);
            // The window has the keyboard back.
            EXPECT_TRUE(desktop.keyboard.press(keyA));
        } else {
            EXPECT_TRUE(desktop.captured.empty());
            EXPECT_TRUE(desktop.controller->isCapturing());
        }
    }
}

TEST(ShortcutCaptureController, TheHandlerRunsAfterTheCaptureHasEnded)
{
    CaptureDesktop desktop;
    bool wasCapturing = true;
    std::size_t monitorsLeft = 99;
    // The handler samples the controller while it runs; true and 99 are starting values that the
    // handler must overwrite.
    desktop.controller->startCapture([&](const InputShortcut&) {
        wasCapturing = desktop.controller->isCapturing();
        monitorsLeft = desktop.monitors.localMonitorCount();
    });
    desktop.keyboard.press(space);
    EXPECT_FALSE(wasCapturing);
    EXPECT_EQ(monitorsLeft, 0u);
}

TEST(ShortcutCaptureController, ASecondStartReplacesTheFirst)
{
    CaptureDesktop desktop;
    int firstCalls = 0;
    desktop.controller->startCapture([&](const InputShortcut&) { ++firstCalls; });
    // After the second start there are still just two local monitors, one for each mask and no
    // global ones, and only the second handler is called.
    desktop.startCapture();
    EXPECT_EQ(desktop.monitors.monitorCount(false, 0x400), 1u);
    EXPECT_EQ(desktop.monitors.monitorCount(false, 0x1000), 1u);
    EXPECT_EQ(desktop.monitors.localMonitorCount(), 2u);
    EXPECT_EQ(desktop.monitors.globalMonitorCount(), 0u);
    desktop.keyboard.press(space);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(desktop.captured.size(), 1u);
}

TEST(ShortcutCaptureController, StopCaptureEndsWithoutAResult)
{
    CaptureDesktop desktop;
    std::vector<bool> states;
    // The subscription is kept for the whole test; states records each change of isCapturing.
    const auto subscription = desktop.controller->observeIsCapturing([&](bool capturing) { states.push_back(capturing); });
    desktop.startCapture();
    desktop.keyboard.press(KeyCode::rightOption);
    desktop.controller->stopCapture();
    // The second stopCapture changes nothing, which is why states holds a single false.
    desktop.controller->stopCapture();
    // With no capture running, the key-up goes to the window and nothing is captured.
    EXPECT_TRUE(desktop.keyboard.release(KeyCode::rightOption));
    EXPECT_TRUE(desktop.captured.empty());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // A new capture does not remember the modifier pressed during the old one.
    desktop.keyboard.press(KeyCode::rightOption);
    desktop.startCapture();
    desktop.keyboard.release(KeyCode::rightOption);
    EXPECT_TRUE(desktop.captured.empty());
}

TEST(ShortcutCaptureController, AnObserverMayStopTheCaptureAsItStarts)
{
    CaptureDesktop desktop;
    const auto subscription = desktop.controller->observeIsCapturing([&](bool capturing) {
        // Stopping from inside the observer as capturing turns true must leave no monitors behind
        // and no capture running.
        if (capturing) desktop.controller->stopCapture();
    });
    desktop.startCapture();
    EXPECT_FALSE(desktop.controller->isCapturing());
    EXPECT_EQ(desktop.monitors.localMonitorCount(), 0u);
    EXPECT_TRUE(desktop.keyboard.press(space));
    EXPECT_TRUE(desktop.captured.empty());
}

} // namespace
} // namespace orvane::hotkey
