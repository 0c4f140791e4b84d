#include "platform/linux/X11ActiveWindow.h"

#include "platform/linux/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <system_error>

namespace orvane::platform {

namespace {

// The first 32-bit item of a window property of type `type`.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count,
                                          &remaining, &data);
    std::optional<unsigned long> value;
    if (status == Success && actualType == type && format == 32 && count == 1 && data) {
        // Xlib hands 32-bit items out as longs.
        value = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

// The child of the root window that contains `window`.
Window topLevelOf(Display* display, Window root, Window window)
{
    while (window != None && window != root) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return None;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

} // namespace

std::optional<ProcessIdentifier> activeWindowProcess(X11Display& display)
{
    Display* connection = display.handle();
    const Window root = display.rootWindow();
    const Atom activeWindow = XInternAtom(connection, "_NET_ACTIVE_WINDOW", False);
    const Atom processId = XInternAtom(connection, "_NET_WM_PID", False);

    std::optional<ProcessIdentifier> owner;
    try {
        display.checked("reading the active window", [&] {
            Window active = None;
            if (const auto named = cardinalProperty(connection, root, activeWindow, XA_WINDOW)) {
                active = static_cast<Window>(*named);
            } else {
                Window focus = None;
                int revert = 0;
                XGetInputFocus(connection, &focus, &revert);
                if (focus != None && focus != PointerRoot) active = topLevelOf(connection, root, focus);
            }
            if (active == None) return;
            if (const auto pid = cardinalProperty(connection, active, processId, XA_CARDINAL)) {
                owner = static_cast<ProcessIdentifier>(*pid);
            }
        });
    } catch (const std::system_error&) {
        // The window went away while it was being read: nothing is active any more.
        return std::nullopt;
    }
    return owner;
}

} // namespace orvane::platform
