/*
 * Runs the hotkey command, picking one of four actions from the first positional argument. "watch"
 * loads the stored shortcut from the user defaults and starts a global hotkey monitor on the X11
 * desktop inside a Qt event loop. It prints one JSON line for each press and release, until a
 * termination signal arrives or the optional --seconds timer fires. "press", "release" and
 * "toggle" build a short-lived Qt application only to send an instance request to the running
 * application, and fail when none answers.
 */
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/X11Desktop.h"
#include "hotkey/GlobalHotkeyMonitor.h"
#include "hotkey/InputShortcutStorage.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/qt/InstanceChannel.h"
#include "platform/qt/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <iostream>

namespace orvane::cli {

namespace {

int watch(Arguments& arguments)
{
    // The option may be absent, and then no timer is set, so only a termination signal ends the
    // watch.
    const auto seconds = arguments.secondsOption("seconds");
    arguments.finish();

    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    // The shortcut is read once, before the event loop starts, so a change to the stored shortcut
    // during the watch goes unseen.
    const auto shortcut = hotkey::loadStoredShortcut(defaults);

    // Qt keeps references to argc and argv for the application's lifetime, so they live on this
    // stack frame until the function returns; the name is a writable array because argv holds
    // char*.
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Quitting the loop on a signal lets exec() return, so the monitor is still stopped below.
    const platform::TerminationSignals quitOnSignals([] { QCoreApplication::quit(); });
    X11Desktop desktop;
    const auto monitor = hotkey::GlobalHotkeyMonitor::create(desktop.eventTaps, desktop.eventMonitors, desktop.application);
    // std::endl flushes each line, so a reader on a pipe sees every event as it happens rather
    // than when the buffer fills.
    monitor->start(
        shortcut, false, [] { std::cout << R"({"event":"press"})" << std::endl; },
        [] { std::cout << R"({"event":"release"})" << std::endl; });
    if (seconds) {
        // The seconds become whole milliseconds by truncation: 1.5 becomes 1500 ms, and 0.0004
        // becomes 0 ms, which quits at once.
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(*seconds)),
                           &application, &QCoreApplication::quit);
    }
    QCoreApplication::exec();
    // Runs only after the event loop has ended, whether by the timer or by a signal.
    monitor->stop();
    return exitSuccess;
}

// Hands a press or a release to the running application, which takes it as one of the shortcut.
int remoteControl(Arguments& arguments, platform::InstanceRequest request)
{
    arguments.finish();
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    if (!platform::InstanceChannel::send(platform::InstanceChannel::defaultFolder(), request)) {
        std::cerr << "orvane: not running\n";
        return exitFailure;
    }
    return exitSuccess;
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto action = arguments.positional();
    if (action == "watch") return watch(arguments);
    if (action == "press") return remoteControl(arguments, platform::InstanceRequest::hotkeyPress);
    if (action == "release") return remoteControl(arguments, platform::InstanceRequest::hotkeyRelease);
    // A second press of the same source acts as the release, so a toggle is a press.
    if (action == "toggle") return remoteControl(arguments, platform::InstanceRequest::hotkeyPress);
    // An absent action and an unknown one give different usage messages; any action not listed
    // above ends here.
    throw UsageError(action ? "unknown action \"" + *action + "\" (watch, press, release, toggle)"
                            : "watch, press, release or toggle?");
}

} // namespace

// Registers the command's name, its usage text and run() as its entry point.
extern const Command hotkeyCommand{
    "hotkey",
    "orvane hotkey watch [--seconds N]   report each press and release of the stored shortcut anywhere on\n"
    "                                    the desktop, one JSON object per line, until N seconds have passed\n"
    "orvane hotkey press                 press the shortcut in the running application, for a key binding\n"
    "                                    of the desktop (Wayland); a second press before a release acts as\n"
    "                                    the release; \"orvane: not running\" and exit 1 without one\n"
    "orvane hotkey release               let go of the shortcut in the running application\n"
    "orvane hotkey toggle                start a dictation, or end the one it started, for a desktop\n"
    "                                    binding that reports no release",
    run,
};

} // namespace orvane::cli
