#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/X11Desktop.h"
#include "hotkey/GlobalHotkeyMonitor.h"
#include "hotkey/InputShortcutStorage.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/qt/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <iostream>

namespace orvane::cli {

namespace {

int watch(Arguments& arguments)
{
    const auto seconds = arguments.secondsOption("seconds");
    arguments.finish();

    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    const auto shortcut = hotkey::loadStoredShortcut(defaults);

    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const platform::TerminationSignals quitOnSignals([] { QCoreApplication::quit(); });
    X11Desktop desktop;
    const auto monitor = hotkey::GlobalHotkeyMonitor::create(desktop.eventTaps, desktop.eventMonitors, desktop.application);
    monitor->start(
        shortcut, false, [] { std::cout << R"({"event":"press"})" << std::endl; },
        [] { std::cout << R"({"event":"release"})" << std::endl; });
    if (seconds) {
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(*seconds)),
                           &application, &QCoreApplication::quit);
    }
    QCoreApplication::exec();
    monitor->stop();
    return exitSuccess;
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto action = arguments.positional();
    if (action == "watch") return watch(arguments);
    throw UsageError(action ? "unknown action \"" + *action + "\" (watch)" : "watch?");
}

} // namespace

extern const Command hotkeyCommand{
    "hotkey",
    "orvane hotkey watch [--seconds N]   report each press and release of the stored shortcut anywhere on\n"
    "                                    the desktop, one JSON object per line, until N seconds have passed",
    run,
};

} // namespace orvane::cli
