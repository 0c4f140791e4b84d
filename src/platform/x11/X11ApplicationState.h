#pragma once

#include "platform/ApplicationState.h"

namespace orvane::platform {

class X11Display;

// Whether this process owns the active window: the window the window manager names active
// (_NET_ACTIVE_WINDOW), or without a window manager the top-level window that has the input
// focus, identified by its _NET_WM_PID. Asks the server each time (a few round trips).
// Main thread only.
class X11ApplicationState final : public ApplicationState {
public:
    explicit X11ApplicationState(X11Display& display);

    [[nodiscard]] bool isActive() const override;

private:
    X11Display& display_;
};

} // namespace orvane::platform
