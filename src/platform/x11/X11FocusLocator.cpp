/*
 * locateFocus holds the mutex so that only one call at a time uses the connection. It asks
 * activeWindow for the focused window, frameOf for that window's decorated rectangle, and pointer
 * for the pointer's root position. Both readers run their Xlib requests inside display_.checked.
 * Each turns a std::system_error into nullopt, so a window that goes away mid-read, or a failed
 * query, leaves that part of the location empty instead of failing the whole answer.
 */
#include "platform/x11/X11FocusLocator.h"

#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace orvane::platform {

namespace {

bool contains(const std::vector<unsigned long>& atoms, Atom atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

} // namespace

X11FocusLocator::X11FocusLocator() = default;

FocusLocation X11FocusLocator::locateFocus() const
{
    const std::lock_guard lock(mutex_);
    FocusLocation location;
    if (const auto window = activeWindow(display_)) location.focusedWindowFrame = frameOf(*window);
    location.pointer = pointer();
    return location;
}

std::optional<DesktopRect> X11FocusLocator::frameOf(unsigned long window) const
{
    Display* connection = display_.handle();
    const auto atom = [connection](const char* name) { return XInternAtom(connection, name, False); };
    std::optional<DesktopRect> frame;
    try {
        display_.checked("reading where the focused window is", [&] {
            XWindowAttributes attributes{};
            // A zero status, or a window that is not viewable (unmapped, or with an unmapped
            // ancestor), gives no frame: `frame` stays nullopt.
            if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable) return;
            const auto states = x11::longProperty(connection, window, atom("_NET_WM_STATE"), XA_ATOM);
            if (contains(states, atom("_NET_WM_STATE_HIDDEN"))) return;
            const auto types = x11::longProperty(connection, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
            if (contains(types, atom("_NET_WM_WINDOW_TYPE_DESKTOP"))) return;

            // The window lies inside the window manager's frame; its position on the root window
            // is the position of its content.
            int x = 0;
            int y = 0;
            Window child = None;
            // Maps the content's origin (0, 0) to root coordinates. A zero status (the window is
            // on another screen than this root) gives no frame.
            if (!XTranslateCoordinates(connection, window, display_.rootWindow(), 0, 0, &x, &y, &child)) return;
            // Left, right, top, bottom.
            auto extents = x11::longProperty(connection, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
            // Missing extents, or fewer than four values, count as no decoration on those sides.
            // Example: content at (100, 50) of 800x600 with extents 2, 2, 30, 2 gives the rect
            // (98, 20, 804, 632).
            extents.resize(4, 0);
            const auto left = static_cast<int>(extents[0]);
            const auto right = static_cast<int>(extents[1]);
            const auto top = static_cast<int>(extents[2]);
            const auto bottom = static_cast<int>(extents[3]);
            frame = DesktopRect{x - left, y - top, attributes.width + left + right, attributes.height + top + bottom};
        });
    } catch (const std::system_error&) {
        // The window closed while it was read: no window has the focus now.
        return std::nullopt;
    }
    return frame;
}

std::optional<DesktopPoint> X11FocusLocator::pointer() const
{
    std::optional<DesktopPoint> where;
    try {
        display_.checked("reading where the pointer is", [&] {
            Window root = None;
            Window child = None;
            int rootX = 0;
            int rootY = 0;
            int windowX = 0;
            int windowY = 0;
            unsigned int mask = 0;
            // False: the pointer is on another X screen, whose coordinates are not this desktop's.
            if (XQueryPointer(display_.handle(), display_.rootWindow(), &root, &child, &rootX, &rootY, &windowX,
                              &windowY, &mask))
                where = DesktopPoint{rootX, rootY};
        });
    } catch (const std::system_error&) {
        // A failed query reports no pointer instead of failing the whole location.
        return std::nullopt;
    }
    return where;
}

} // namespace orvane::platform
