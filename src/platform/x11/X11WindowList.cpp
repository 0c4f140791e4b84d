#include "platform/x11/X11WindowList.h"

#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace orvane::platform {

namespace {

// What a window is, from the window manager's point of view.
struct Kind {
    bool shown = false;
    // Desktop windows (the background and its icons) are not listed.
    bool desktop = false;
    std::int64_t layer = WindowListEntry::normalWindowLayer;
};

bool contains(const std::vector<unsigned long>& atoms, Atom atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

Kind kindOf(Display* connection, Window window)
{
    Kind kind;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable) return kind;
    const auto atom = [connection](const char* name) { return XInternAtom(connection, name, False); };
    const auto states = x11::longProperty(connection, window, atom("_NET_WM_STATE"), XA_ATOM);
    if (contains(states, atom("_NET_WM_STATE_HIDDEN"))) return kind;
    kind.shown = true;

    // The first type the window names that this list knows decides; a window without one is an
    // ordinary window (or a dialog), as EWMH says.
    const auto types = x11::longProperty(connection, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
    for (const unsigned long type : types) {
        char* name = XGetAtomName(connection, type);
        if (!name) continue;
        const std::string_view typeName(name);
        std::optional<std::int64_t> layer;
        if (typeName == "_NET_WM_WINDOW_TYPE_DESKTOP") {
            kind.desktop = true;
            layer = WindowListEntry::normalWindowLayer;
        } else if (typeName == "_NET_WM_WINDOW_TYPE_NORMAL" || typeName == "_NET_WM_WINDOW_TYPE_DIALOG") {
            layer = WindowListEntry::normalWindowLayer;
        } else if (typeName == "_NET_WM_WINDOW_TYPE_DOCK") {
            layer = X11WindowList::dockWindowLayer;
        } else if (typeName == "_NET_WM_WINDOW_TYPE_UTILITY" || typeName == "_NET_WM_WINDOW_TYPE_TOOLBAR" ||
                   typeName == "_NET_WM_WINDOW_TYPE_MENU" || typeName == "_NET_WM_WINDOW_TYPE_SPLASH") {
            layer = X11WindowList::floatingWindowLayer;
        } else if (typeName == "_NET_WM_WINDOW_TYPE_NOTIFICATION" || typeName == "_NET_WM_WINDOW_TYPE_TOOLTIP") {
            layer = X11WindowList::statusWindowLayer;
        } else if (typeName == "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" || typeName == "_NET_WM_WINDOW_TYPE_POPUP_MENU" ||
                   typeName == "_NET_WM_WINDOW_TYPE_COMBO" || typeName == "_NET_WM_WINDOW_TYPE_DND") {
            layer = X11WindowList::popUpMenuWindowLayer;
        }
        XFree(name);
        if (layer) {
            kind.layer = *layer;
            break;
        }
    }
    // An ordinary window stays on the normal layer whatever its stacking state (kept above,
    // sticky): the user types into such windows as into any other.
    return kind;
}

} // namespace

X11WindowList::X11WindowList() = default;

std::optional<std::vector<WindowListEntry>> X11WindowList::onScreenWindows() const
{
    std::vector<WindowListEntry> windows;
    if (!walk([&windows](const WindowListEntry& window) {
            windows.push_back(window);
            return true;
        })) {
        return std::nullopt;
    }
    return windows;
}

std::optional<WindowListEntry> X11WindowList::firstOnScreenWindow(
    const std::function<bool(const WindowListEntry&)>& matches) const
{
    std::optional<WindowListEntry> found;
    walk([&](const WindowListEntry& window) {
        if (matches(window)) found = window;
        return !found;
    });
    return found;
}

bool X11WindowList::walk(const Visitor& visit) const
{
    const std::lock_guard lock(mutex_);
    if (hasEwmhWindowManager(display_)) return walkManagedWindows(visit);
    visitFocusedWindow(visit);
    return true;
}

bool X11WindowList::walkManagedWindows(const Visitor& visit) const
{
    Display* connection = display_.handle();
    std::vector<unsigned long> stacking;
    try {
        display_.checked("reading the window manager's client list", [&] {
            stacking = x11::longProperty(connection, display_.rootWindow(),
                                         XInternAtom(connection, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW);
        });
    } catch (const std::system_error&) {
        return false;
    }

    // Bottom to top there; front to back here.
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
        Kind kind;
        try {
            display_.checked("reading a client window", [&] { kind = kindOf(connection, *window); });
        } catch (const std::system_error&) {
            // The window closed while the list was read.
            continue;
        }
        if (!kind.shown || kind.desktop) continue;
        if (!visit({kind.layer, windowProcess(display_, *window), static_cast<std::int64_t>(*window)})) break;
    }
    return true;
}

void X11WindowList::visitFocusedWindow(const Visitor& visit) const
{
    const auto window = activeWindow(display_);
    if (!window) return;
    Kind kind;
    try {
        display_.checked("reading the focused window", [&] { kind = kindOf(display_.handle(), *window); });
    } catch (const std::system_error&) {
        return;
    }
    if (!kind.shown || kind.desktop) return;
    visit({kind.layer, windowProcess(display_, *window), static_cast<std::int64_t>(*window)});
}

} // namespace orvane::platform
