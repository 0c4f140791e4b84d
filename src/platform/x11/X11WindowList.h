#pragma once

#include "platform/WindowList.h"
#include "platform/x11/X11Display.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace orvane::platform {

// The window list of an X11 desktop. With a window manager that follows EWMH: its clients in
// stacking order (_NET_CLIENT_LIST_STACKING, which lists them bottom to top), front to back,
// leaving out unmapped and hidden (minimized) windows and desktop windows. Each window's number
// is its X window id, its owner the process from _NET_WM_PID (or the X-Resource extension), and
// its layer `normalWindowLayer` for ordinary windows and dialogs; docks, panels, menus,
// notifications and utility windows lie on the layers below (an ordinary window kept above the
// others stays on the normal layer). Without a window manager the list holds only the top-level
// window that has the input focus (none when nothing has it). nullopt when the server cannot be
// read.
//
// Any thread: it asks on an X connection of its own (DISPLAY), one call at a time.
class X11WindowList final : public WindowList {
public:
    // Layers of the windows that are not ordinary application windows.
    static constexpr std::int64_t floatingWindowLayer = 3;
    static constexpr std::int64_t dockWindowLayer = 20;
    static constexpr std::int64_t statusWindowLayer = 25;
    static constexpr std::int64_t popUpMenuWindowLayer = 101;

    // Connects to DISPLAY; throws std::system_error (X11Error) when that fails.
    X11WindowList();

    [[nodiscard]] std::optional<std::vector<WindowListEntry>> onScreenWindows() const override;
    [[nodiscard]] std::optional<WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const WindowListEntry&)>& matches) const override;

private:
    using Visitor = std::function<bool(const WindowListEntry&)>;
    // Hands the windows of the list to `visit`, front to back, reading each just before, until
    // `visit` returns false; false when the server cannot be read.
    bool walk(const Visitor& visit) const;
    bool walkManagedWindows(const Visitor& visit) const;
    void visitFocusedWindow(const Visitor& visit) const;

    mutable std::mutex mutex_;
    mutable X11Display display_;
};

} // namespace orvane::platform
