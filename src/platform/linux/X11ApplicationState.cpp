#include "platform/linux/X11ApplicationState.h"

#include "platform/linux/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <system_error>
#include <unistd.h>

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

X11ApplicationState::X11ApplicationState(X11Display& display) : display_(display) {}

bool X11ApplicationState::isActive() const
{
    Display* display = display_.handle();
    const Window root = display_.rootWindow();
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const Atom processId = XInternAtom(display, "_NET_WM_PID", False);

    bool owned = false;
    try {
        display_.checked("reading the active window", [&] {
            Window active = None;
            if (const auto named = cardinalProperty(display, root, activeWindow, XA_WINDOW)) {
                active = static_cast<Window>(*named);
            } else {
                Window focus = None;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                if (focus != None && focus != PointerRoot) active = topLevelOf(display, root, focus);
            }
            if (active == None) return;
            const auto pid = cardinalProperty(display, active, processId, XA_CARDINAL);
            owned = pid && static_cast<pid_t>(*pid) == getpid();
        });
    } catch (const std::system_error&) {
        // The window went away while it was being read: it is not ours any more either.
        return false;
    }
    return owned;
}

} // namespace orvane::platform
