#pragma once

#include "platform/RunningApplication.h"

#include <optional>

namespace orvane::platform {

class X11Display;

// The process that owns the active window: the window the window manager names active
// (_NET_ACTIVE_WINDOW), or, without a window manager, the top-level window that has the input
// focus; read from the window's _NET_WM_PID. nullopt when no window is active or its owner does
// not say. A few round trips on `display`, on the thread that uses it.
[[nodiscard]] std::optional<ProcessIdentifier> activeWindowProcess(X11Display& display);

} // namespace orvane::platform
