#pragma once

#include "platform/qt/DesktopEventMonitorFactory.h"
#include "platform/qt/QtApplicationState.h"
#include "platform/qt/QtLocalKeyboardMonitors.h"
#include "platform/qt/QtMainExecutor.h"
#include "platform/qt/X11EventPump.h"
#include "platform/x11/InjectedKeyRegistry.h"
#include "platform/x11/X11ApplicationState.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11EventTapFactory.h"
#include "platform/x11/X11KeyboardWatcher.h"
#include "platform/x11/X11Keymap.h"

namespace orvane::cli {

// The keyboard adapters of the X11 desktop, wired together on the Qt event loop: what the
// subcommands that watch or type keys build on. Create it on the GUI thread after the
// QCoreApplication; throws std::system_error when there is no usable X display.
struct X11Desktop {
    platform::QtMainExecutor executor;
    platform::X11Display display;
    platform::X11EventPump pump{display};
    platform::X11Keymap keymap{display};
    platform::InjectedKeyRegistry injected;
    platform::X11KeyboardWatcher watcher{display, keymap, injected, executor};
    platform::X11EventTapFactory eventTaps{display, keymap, watcher, injected, executor};
    platform::QtLocalKeyboardMonitors localMonitors{
        injected,
        [this](unsigned keycode, bool isPress, unsigned long time) { return watcher.modifierFlagsAfter(keycode, isPress, time); },
        executor};
    platform::DesktopEventMonitorFactory eventMonitors{watcher, localMonitors};
    platform::X11ApplicationState windowSystem{display};
    platform::QtApplicationState application{windowSystem};
};

} // namespace orvane::cli
