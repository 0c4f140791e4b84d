#pragma once

namespace orvane::cli {

// `orvane` without arguments: the desktop application, with its icon in the system tray (when
// the desktop has one), the recording overlay, its windows and the global shortcut, until it is
// asked to quit. When the application already runs, it is asked to show itself again instead
// (its settings, or the onboarding until that was completed). Returns the exit code.
int runDesktopApplication(int argc, char** argv);

} // namespace orvane::cli
