#pragma once

#include "platform/RunningApplication.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::platform {

// One window as the window server describes it. The server may leave out any value; readers skip
// windows that lack one they need.
struct WindowListEntry {
    // The window's stacking layer: `normalWindowLayer` for ordinary application windows; docks,
    // panels, menus and the like lie on other layers.
    std::optional<std::int64_t> layer;
    // The process that owns the window.
    std::optional<ProcessIdentifier> ownerProcessIdentifier;
    // The window server's number for the window (on X11 the window id), stable while it exists.
    std::optional<std::int64_t> windowNumber;

    static constexpr std::int64_t normalWindowLayer = 0;

    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// The window server's list of windows. Main thread only.
class WindowList {
public:
    virtual ~WindowList() = default;

    // The windows currently on screen, frontmost first, without desktop elements (the desktop
    // background and its icons); nullopt when the window server gives no list.
    [[nodiscard]] virtual std::optional<std::vector<WindowListEntry>> onScreenWindows() const = 0;

    // The first window of `onScreenWindows`, front to back, for which `matches` holds; nullopt
    // when none does or the window server gives no list. Describes only the windows up to that
    // one, which saves asking the server about the others (each costs it a few round trips on
    // X11) when the window sought is near the front, as the focused window is. `matches` is
    // called on the calling thread and must not call back into the list.
    [[nodiscard]] virtual std::optional<WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const WindowListEntry&)>& matches) const = 0;

protected:
    WindowList() = default;
    WindowList(const WindowList&) = default;
    WindowList& operator=(const WindowList&) = default;
};

} // namespace orvane::platform
