#pragma once

#include "platform/RunningApplication.h"

#include <optional>
#include <string>

namespace orvane::platform {

class X11Display;

// Whether a window manager that follows EWMH runs: the root window's _NET_SUPPORTING_WM_CHECK
// names a window that names itself. A manager that has gone leaves its properties on the root
// window; this check tells them apart from a living one. A few round trips on `display`.
[[nodiscard]] bool hasEwmhWindowManager(X11Display& display);

// The active window: the one the window manager names active (_NET_ACTIVE_WINDOW), or, without a
// window manager, the top-level window that has the input focus. nullopt when none is. A few
// round trips on `display`, on the thread that uses it.
[[nodiscard]] std::optional<unsigned long> activeWindow(X11Display& display);

// The process that owns `window`: its _NET_WM_PID, or, when the client did not set it, the
// process the X server knows for the client (X-Resource extension, local clients only).
// nullopt when neither tells, or the window has gone.
[[nodiscard]] std::optional<ProcessIdentifier> windowProcess(X11Display& display, unsigned long window);

// The class part of `window`'s WM_CLASS ("XTerm", "Gnome-terminal-server", ...); nullopt when it
// has none or has gone. One round trip.
[[nodiscard]] std::optional<std::string> windowClass(X11Display& display, unsigned long window);

// The process that owns the active window; nullopt when no window is active or its owner cannot
// be told.
[[nodiscard]] std::optional<ProcessIdentifier> activeWindowProcess(X11Display& display);

} // namespace orvane::platform
