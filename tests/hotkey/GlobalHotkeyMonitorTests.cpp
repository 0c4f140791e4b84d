/*
 * Drives GlobalHotkeyMonitor through scripted keyboard sessions and checks, step by step, which
 * events reach the focused window and which press and release reports reach the owner. Desktop
 * wires one monitor and one FakeKeyboard to the same tap factory, monitor factory and application
 * state, so each key the keyboard sends passes through whatever the monitor installed on them. The
 * handlers append to reports, and takeReports drains them. play builds a fresh Desktop per
 * Scenario, sets the application state and tap availability before start, and then replays each
 * Step. The other tests cover what start installs, restarting, stop and destruction, taps switched
 * off by the system, handlers that call back into the monitor, and reading isPressed from another
 * thread.
 */
#include "hotkey/GlobalHotkeyMonitor.h"
#include "platform/KeyCode.h"
#include "support/FakeApplicationState.h"
#include "support/FakeEventMonitors.h"
#include "support/FakeEventTap.h"
#include "support/FakeKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvane::hotkey {
namespace {

using platform::KeyboardEvent;
using platform::KeyboardEventType;

// Space and A are given as raw key codes; the modifier keys come from platform::KeyCode.
constexpr std::uint16_t space = 49;
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t option = platform::KeyCode::option;
constexpr std::uint16_t rightOption = platform::KeyCode::rightOption;
constexpr std::uint16_t shift = platform::KeyCode::shift;
constexpr std::uint16_t capsLock = platform::KeyCode::capsLock;
constexpr std::uint16_t command = platform::KeyCode::command;

// The same flag bits are named in InputShortcutTests: 0x80000 is Option, and 0x100000 | 0x20000 is
// Command plus Shift. Both shortcuts are ordinary (isModifierOnly false), so their key-down is one
// the tap may withhold.
const InputShortcut optionSpace{space, 0x80000, false};
const InputShortcut commandShiftA{keyA, 0x100000 | 0x20000, false};

// The desktop around one monitor: fakes of the ports, the user's keyboard, and what the owner
// was told.
struct Desktop {
    testing::FakeEventTapFactory taps;
    testing::FakeEventMonitorFactory monitors;
    testing::FakeApplicationState application;
    // Members are built in declaration order, so the keyboard gets the three ports already
    // constructed and later sends its events through whatever the monitor installs on them.
    testing::FakeKeyboard keyboard{taps, monitors, application};
    // The monitor is held through the shared_ptr that create returns;
    // StopRemovesEverythingAndReportsNothing resets it to check that destroying it removes the tap
    // and monitors.
    std::shared_ptr<GlobalHotkeyMonitor> monitor = GlobalHotkeyMonitor::create(taps, monitors, application);
    std::vector<std::string> reports;

    void start(const InputShortcut& shortcut, bool consumeWhileAppIsActive = false)
    {
        // Each handler appends a fixed word, so the order of the reports is the order of the
        // calls.
        monitor->start(
            shortcut, consumeWhileAppIsActive, [this] { reports.push_back("press"); },
            [this] { reports.push_back("release"); });
    }

    // The reports since the last call, joined with commas.
    std::string takeReports()
    {
        std::string joined;
        // Example: reports {press, release} gives "press,release", and no reports give "", which
        // is what a step expecting nothing compares against.
        for (const auto& report : reports) joined += (joined.empty() ? "" : ",") + report;
        reports.clear();
        return joined;
    }

    // Sets sourceUserData to platform::ownEventMarker before sending.
    // OwnEventsAreNeitherReportedNorWithheld expects events marked this way to be neither reported
    // nor withheld. The return value is whatever send returns.
    bool sendMarked(KeyboardEventType type, std::uint16_t keyCode)
    {
        auto event = keyboard.event(type, keyCode);
        event.sourceUserData = platform::ownEventMarker;
        return keyboard.send(event);
    }
};

// press, repeat and release are the user's own key actions on FakeKeyboard; markedDown and
// markedUp go through sendMarked instead.
enum class Act { press, repeat, release, markedDown, markedUp };

// reachesWindow is the expected return of the keyboard call for this step. reports is the
// comma-joined list of reports the step must produce, with "" for none.
struct Step {
    Act act;
    std::uint16_t key;
    bool reachesWindow;
    const char* reports;
};

// applicationActive is applied to FakeApplicationState before start. consumeWhileAppIsActive is
// passed to start; the onboarding scenario shows that it lets the shortcut be withheld even while
// this application is active.
struct Scenario {
    const char* name;
    InputShortcut shortcut;
    bool applicationActive;
    bool consumeWhileAppIsActive;
    std::vector<Step> steps;
};

void play(const Scenario& scenario, bool tapAvailable = true)
{
    SCOPED_TRACE(scenario.name);
    Desktop desktop;
    // This must be set before start, because start is what asks the tap factory for a tap. With
    // creation failing, the monitor is left with only its monitors.
    desktop.taps.failsCreation = !tapAvailable;
    desktop.application.active = scenario.applicationActive;
    desktop.start(scenario.shortcut, scenario.consumeWhileAppIsActive);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const auto& step = scenario.steps[i];
        bool reached = false;
        switch (step.act) {
        case Act::press: reached = desktop.keyboard.press(step.key); break;
        case Act::repeat: reached = desktop.keyboard.repeat(step.key); break;
        case Act::release: reached = desktop.keyboard.release(step.key); break;
        case Act::markedDown: reached = desktop.sendMarked(KeyboardEventType::keyDown, step.key); break;
        case Act::markedUp: reached = desktop.sendMarked(KeyboardEventType::keyUp, step.key); break;
        }
        // The step index is streamed so that a failure names the action, within the scenario named
        // by SCOPED_TRACE.
        EXPECT_EQ(reached, step.reachesWindow) << "step " << i;
        // takeReports also clears the list, so each step is judged only by the reports it caused.
        EXPECT_EQ(desktop.takeReports(), step.reports) << "step " << i;
    }
}

TEST(GlobalHotkeyMonitor, OrdinaryShortcutInAnotherApplicationIsWithheldAndReportedOnce)
{
    // Another application is active, so the shortcut's key-down is withheld and reported once. Its
    // auto-repeats and its key-up are withheld without further reports. An extra Shift stops the
    // match, while Caps Lock does not. Letting go of a required modifier reports the release, but
    // the key itself stays withheld until it is let go.
    const Scenario scenarios[] = {
        {"Option+Space with auto-repeats", optionSpace, false, false,
         {{Act::press, option, true, ""},
          {Act::press, space, false, "press"},
          {Act::repeat, space, false, ""},
          {Act::repeat, space, false, ""},
          {Act::release, space, false, "release"},
          {Act::release, option, true, ""}}},
        {"Option let go first", optionSpace, false, false,
         {{Act::press, option, true, ""},
          {Act::press, space, false, "press"},
          {Act::release, option, true, "release"},
          {Act::repeat, space, false, ""},
          {Act::release, space, false, ""}}},
        {"Shift also held", optionSpace, false, false,
         {{Act::press, option, true, ""},
          {Act::press, shift, true, ""},
          {Act::press, space, true, ""},
          {Act::repeat, space, true, ""},
          {Act::release, space, true, ""},
          {Act::release, shift, true, ""},
          {Act::release, option, true, ""}}},
        {"Caps Lock on", optionSpace, false, false,
         {{Act::press, capsLock, true, ""},
          {Act::release, capsLock, true, ""},
          {Act::press, option, true, ""},
          {Act::press, space, false, "press"},
          {Act::release, space, false, "release"}}},
        {"Space without Option", optionSpace, false, false,
         {{Act::press, space, true, ""}, {Act::release, space, true, ""}}},
        {"other keys while held", optionSpace, false, false,
         {{Act::press, option, true, ""},
          {Act::press, space, false, "press"},
          {Act::press, keyA, true, ""},
          {Act::release, keyA, true, ""},
          {Act::release, space, false, "release"}}},
        {"two required modifiers, one let go", commandShiftA, false, false,
         {{Act::press, command, true, ""},
          {Act::press, shift, true, ""},
          {Act::press, keyA, false, "press"},
          {Act::release, shift, true, "release"},
          {Act::repeat, keyA, false, ""},
          {Act::release, keyA, false, ""}}},
        {"onboarding try-out: withheld in this application too", optionSpace, true, true,
         {{Act::press, option, true, ""},
          {Act::press, space, false, "press"},
          {Act::repeat, space, false, ""},
          {Act::release, space, false, "release"}}},
    };
    for (const auto& scenario : scenarios) play(scenario);
}

TEST(GlobalHotkeyMonitor, InThisApplicationTheKeyGoesThroughAndTheLocalMonitorsReport)
{
    // This application is active and consumeWhileAppIsActive is false, so every event reaches the
    // window, yet press and release are still reported, including when Option is let go first.
    play({"Option+Space", optionSpace, true, false,
          {{Act::press, option, true, ""},
           {Act::press, space, true, "press"},
           {Act::repeat, space, true, ""},
           {Act::release, space, true, "release"},
           {Act::release, option, true, ""}}});
    play({"Option let go first", optionSpace, true, false,
          {{Act::press, option, true, ""},
           {Act::press, space, true, "press"},
           {Act::release, option, true, "release"},
           {Act::release, space, true, ""}}});
}

TEST(GlobalHotkeyMonitor, ModifierOnlyShortcutIsNeverWithheld)
{
    // A modifier-only shortcut reports on its own key's flag changes. Space, or left Option
    // pressed while right Option is held, changes nothing. Left Option alone reports nothing
    // either, even though it carries the same Option flag.
    for (const bool active : {false, true}) {
        play({active ? "right Option, this application" : "right Option, another application",
              InputShortcut::defaultShortcut, active, false,
              {{Act::press, rightOption, true, "press"},
               {Act::press, space, true, ""},
               {Act::release, space, true, ""},
               {Act::release, rightOption, true, "release"},
               {Act::press, option, true, ""},
               {Act::release, option, true, ""},
               {Act::press, rightOption, true, "press"},
               {Act::press, option, true, ""},
               {Act::release, option, true, ""},
               {Act::release, rightOption, true, "release"}}});
    }
    // Even with consumeWhileAppIsActive set and this application active, the modifier's event
    // reaches the window.
    play({"consuming in this application changes nothing", InputShortcut::defaultShortcut, true, true,
          {{Act::press, rightOption, true, "press"}, {Act::release, rightOption, true, "release"}}});
}

TEST(GlobalHotkeyMonitor, OwnEventsAreNeitherReportedNorWithheld)
{
    // Option is held by the user, but the marked Space key-down is not treated as the shortcut: it
    // passes and is not reported.
    play({"marked Option+Space", optionSpace, false, false,
          {{Act::press, option, true, ""},
           {Act::markedDown, space, true, ""},
           {Act::markedUp, space, true, ""},
           {Act::release, option, true, ""}}});
    // The marked key-up ends the press with a release report and passes through. The user's real
    // key-up that follows is no longer withheld and reports nothing.
    play({"marked key-up while the user holds the key", optionSpace, false, false,
          {{Act::press, option, true, ""},
           {Act::press, space, false, "press"},
           {Act::markedUp, space, true, "release"},
           {Act::release, space, true, ""}}});

    Desktop desktop;
    desktop.start(InputShortcut::defaultShortcut);
    // This is a marked right-Option flag change with the Option bit set. It is sent once with
    // another application active and once with this one, and neither send may produce a press.
    KeyboardEvent rightOptionDown{KeyboardEventType::flagsChanged, rightOption, 0x80000, false, platform::ownEventMarker};
    EXPECT_TRUE(desktop.keyboard.send(rightOptionDown));
    desktop.application.active = true;
    EXPECT_TRUE(desktop.keyboard.send(rightOptionDown));
    EXPECT_EQ(desktop.takeReports(), "");
}

TEST(GlobalHotkeyMonitor, WithoutATapTheMonitorsStillReport)
{
    // Tap creation fails, so nothing can be withheld and every event reaches the window, yet the
    // monitors still deliver press and release.
    play({"Option+Space, another application", optionSpace, false, false,
          {{Act::press, option, true, ""},
           {Act::press, space, true, "press"},
           {Act::repeat, space, true, ""},
           {Act::release, space, true, "release"}}},
         /*tapAvailable=*/false);
    play({"right Option", InputShortcut::defaultShortcut, false, false,
          {{Act::press, rightOption, true, "press"}, {Act::release, rightOption, true, "release"}}},
         /*tapAvailable=*/false);
}

TEST(GlobalHotkeyMonitor, InstallsSixMonitorsAndATapForTheShortcutsKey)
{
    Desktop desktop;
    desktop.start(optionSpace);
    for (const bool global : {true, false}) {
        // start installs one global and one local monitor for each of the three masks, six in all.
        for (const std::uint64_t mask : {0x400u, 0x800u, 0x1000u}) EXPECT_EQ(desktop.monitors.monitorCount(global, mask), 1u);
    }
    ASSERT_TRUE(desktop.taps.isTapEnabled());
    const auto options = desktop.taps.currentOptions();
    // 0x1C00 is 0x400 | 0x800 | 0x1000, the same three masks the monitors use.
    EXPECT_EQ(options->eventMask, 0x1C00u);
    // The only combination the tap may withhold is Space with the Option flag.
    EXPECT_EQ(options->consumableKey, (platform::KeyCombination{space, 0x80000}));

    // Each start replaces what the one before installed.
    desktop.start(InputShortcut::defaultShortcut);
    // There are still three monitors of each kind while the tap count rises to two, so the earlier
    // ones were replaced rather than added to.
    EXPECT_EQ(desktop.monitors.globalMonitorCount(), 3u);
    EXPECT_EQ(desktop.monitors.localMonitorCount(), 3u);
    EXPECT_EQ(desktop.taps.createdCount(), 2u);
    // A modifier-only shortcut has no consumableKey, so the tap has nothing to withhold.
    EXPECT_FALSE(desktop.taps.currentOptions()->consumableKey);

    // Caps Lock recorded with a shortcut plays no part in what the tap may withhold.
    desktop.start({space, 0x80000 | 0x10000, false});
    // 0x80000 | 0x10000 is Option plus Caps Lock; the Caps Lock bit is dropped, leaving 0x80000.
    EXPECT_EQ(desktop.taps.currentOptions()->consumableKey, (platform::KeyCombination{space, 0x80000}));
}

TEST(GlobalHotkeyMonitor, RestartingWhileHeld)
{
    Desktop desktop;
    desktop.start(optionSpace);
    desktop.keyboard.press(option);
    desktop.keyboard.press(space);
    ASSERT_EQ(desktop.takeReports(), "press");

    // The same shortcut again (the direct-typing state changed): the press and the withheld key
    // stay as they are.
    desktop.start(optionSpace);
    EXPECT_EQ(desktop.takeReports(), "");
    EXPECT_TRUE(desktop.monitor->isPressed());
    // Space is still withheld after the restart: the repeat and the key-up both return false, and
    // the key-up gives the one release.
    EXPECT_FALSE(desktop.keyboard.repeat(space));
    EXPECT_FALSE(desktop.keyboard.release(space));
    EXPECT_EQ(desktop.takeReports(), "release");

    // A different shortcut ends the held one with exactly one release.
    desktop.keyboard.press(space);
    ASSERT_EQ(desktop.takeReports(), "press");
    desktop.start(commandShiftA);
    EXPECT_EQ(desktop.takeReports(), "release");
    EXPECT_FALSE(desktop.monitor->isPressed());
    // The old key is no longer withheld.
    EXPECT_TRUE(desktop.keyboard.release(space));
    EXPECT_EQ(desktop.takeReports(), "");
}

TEST(GlobalHotkeyMonitor, TapSwitchedOffBySystemIsSwitchedOnAgain)
{
    // Both system reasons for switching a tap off are tried. After each one, the tap must be
    // enabled again and must go on withholding and reporting.
    for (const auto reason : {KeyboardEventType::tapDisabledByTimeout, KeyboardEventType::tapDisabledByUserInput}) {
        Desktop desktop;
        desktop.start(optionSpace);
        desktop.taps.disableCurrentTap(reason);
        EXPECT_TRUE(desktop.taps.isTapEnabled());
        desktop.keyboard.press(option);
        EXPECT_FALSE(desktop.keyboard.press(space));
        EXPECT_FALSE(desktop.keyboard.release(space));
        EXPECT_EQ(desktop.takeReports(), "press,release");
    }
}

TEST(GlobalHotkeyMonitor, StopRemovesEverythingAndReportsNothing)
{
    Desktop desktop;
    desktop.start(InputShortcut::defaultShortcut);
    desktop.keyboard.press(rightOption);
    ASSERT_EQ(desktop.takeReports(), "press");
    // stop while the key is held clears isPressed without reporting a release, and removes the tap
    // and all six monitors.
    desktop.monitor->stop();
    EXPECT_FALSE(desktop.monitor->isPressed());
    EXPECT_FALSE(desktop.taps.hasTap());
    EXPECT_EQ(desktop.monitors.globalMonitorCount() + desktop.monitors.localMonitorCount(), 0u);
    desktop.keyboard.release(rightOption);
    EXPECT_EQ(desktop.takeReports(), "");

    // Handlers and events reaching the monitor directly after stop do nothing either.
    desktop.monitor->handleMonitorEvent({KeyboardEventType::flagsChanged, rightOption, 0x80000});
    EXPECT_FALSE(desktop.monitor->isPressed());

    // Destroying a running monitor removes its tap and monitors.
    desktop.start(optionSpace);
    desktop.monitor.reset();
    EXPECT_FALSE(desktop.taps.hasTap());
    EXPECT_EQ(desktop.monitors.globalMonitorCount() + desktop.monitors.localMonitorCount(), 0u);
}

TEST(GlobalHotkeyMonitor, HandlersMayReconfigureTheMonitor)
{
    // A handler runs with no lock held, so calling back into the monitor must not deadlock; the
    // tap that delivered the press is replaced while its callback runs.
    Desktop desktop;
    // The press handler restarts the monitor with commandShiftA while the old tap's callback is
    // still running. The restart with a different shortcut ends the held press, which is where the
    // release in "press,release" comes from.
    desktop.monitor->start(
        optionSpace, false,
        [&] {
            desktop.reports.push_back("press");
            desktop.start(commandShiftA);
        },
        [&] { desktop.reports.push_back("release"); });
    desktop.keyboard.press(option);
    EXPECT_FALSE(desktop.keyboard.press(space));
    EXPECT_EQ(desktop.takeReports(), "press,release");
    // 0x120000 is Command | Shift, so the new shortcut took effect.
    EXPECT_EQ(desktop.taps.currentOptions()->consumableKey, (platform::KeyCombination{keyA, 0x120000}));
    // Letting go of Option means the next start begins with no modifier held.
    desktop.keyboard.release(option);

    desktop.monitor->start(
        InputShortcut::defaultShortcut, false, [&] { desktop.reports.push_back("press"); },
        [&] {
            desktop.reports.push_back("release");
            // Stopping from inside the release handler must return and leave no tap behind.
            desktop.monitor->stop();
        });
    desktop.keyboard.press(rightOption);
    desktop.keyboard.release(rightOption);
    EXPECT_EQ(desktop.takeReports(), "press,release");
    EXPECT_FALSE(desktop.taps.hasTap());
}

TEST(GlobalHotkeyMonitor, WithoutHandlersThePressStateStillFollows)
{
    Desktop desktop;
    // Null handlers are accepted, and isPressed still follows the key.
    desktop.monitor->start(InputShortcut::defaultShortcut, false, nullptr, nullptr);
    desktop.keyboard.press(rightOption);
    EXPECT_TRUE(desktop.monitor->isPressed());
    desktop.keyboard.release(rightOption);
    EXPECT_FALSE(desktop.monitor->isPressed());
}

TEST(GlobalHotkeyMonitor, PressStateMayBeReadFromAnyThread)
{
    Desktop desktop;
    desktop.start(InputShortcut::defaultShortcut);
    std::atomic<bool> done{false};
    std::atomic<int> pressedReadings{0};
    // This thread reads isPressed in a tight loop while the main thread toggles the key. Only the
    // report count and the final state are checked.
    std::thread reader([&] {
        while (!done) {
            if (desktop.monitor->isPressed()) ++pressedReadings;
        }
    });
    for (int i = 0; i < 500; ++i) {
        desktop.keyboard.press(rightOption);
        desktop.keyboard.release(rightOption);
    }
    done = true;
    reader.join();
    // 500 press and release pairs give 1000 reports, none lost to the concurrent reads.
    EXPECT_EQ(desktop.reports.size(), 1000u);
    EXPECT_FALSE(desktop.monitor->isPressed());
}

} // namespace
} // namespace orvane::hotkey
