#pragma once

#include "platform/FocusLocator.h"
#include "platform/x11/X11Display.h"

#include <mutex>

namespace orvane::platform {

// Where the user works on an X11 desktop: the frame of the active window (EWMH's
// _NET_ACTIVE_WINDOW, or without a window manager the top-level window that has the input focus)
// with the window manager's decorations (_NET_FRAME_EXTENTS), and the pointer. An active window
// that is not viewable, is minimized (_NET_WM_STATE_HIDDEN) or is the desktop
// (_NET_WM_WINDOW_TYPE_DESKTOP, which spans every screen) gives no frame.
//
// Any thread: it asks on an X connection of its own (DISPLAY), one call at a time.
class X11FocusLocator final : public FocusLocator {
public:
    // Connects to DISPLAY; throws std::system_error (X11Error) when that fails.
    X11FocusLocator();

    [[nodiscard]] FocusLocation locateFocus() const override;

private:
    [[nodiscard]] std::optional<DesktopRect> frameOf(unsigned long window) const;
    [[nodiscard]] std::optional<DesktopPoint> pointer() const;

    mutable std::mutex mutex_;
    mutable X11Display display_;
};

} // namespace orvane::platform
