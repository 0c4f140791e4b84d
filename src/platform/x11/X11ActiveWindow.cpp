/*
 * These functions answer questions about an X11 display: whether an EWMH window manager is alive,
 * which window is active, which process owns a window and what its WM_CLASS class is. Each query
 * runs inside display.checked, and a std::system_error from it is turned into false or nullopt,
 * treated as the window having gone. activeWindowProcess simply chains activeWindow and
 * windowProcess.
 */
#include "platform/x11/X11ActiveWindow.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <system_error>

namespace orvane::platform {

namespace {

bool managerNamesItself(Display* connection, Window root)
{
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    const auto named = x11::firstLongProperty(connection, root, check, XA_WINDOW);
    if (!named) return false;
    // Reading the property of a window that has gone fails; the caller's checked call reports it.
    return x11::firstLongProperty(connection, static_cast<Window>(*named), check, XA_WINDOW) == named;
}

// The X server's record of the process behind the client that created `window`.
std::optional<ProcessIdentifier> clientProcess(Display* connection, Window window)
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Versions below 1.2, which lack XResQueryClientIds, are rejected; for example, 1.1 fails on
    // the minor number and 0.x on the major one.
    if (!XResQueryExtension(connection, &event, &error) || !XResQueryVersion(connection, &major, &minor) ||
        (major == 1 && minor < 2) || major < 1) {
        return std::nullopt;
    }
    // Only the PID of the client that owns the window's resource is asked for.
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<ProcessIdentifier> process;
    if (XResQueryClientIds(connection, 1, &spec, &count, &values) == Success) {
        for (long index = 0; index < count; ++index) {
            if (XResGetClientIdType(&values[index]) != XRES_CLIENT_ID_PID) continue;
            const pid_t pid = XResGetClientPid(&values[index]);
            // A PID of zero or below is skipped; when several PID entries come back, the last
            // positive one wins.
            if (pid > 0) process = static_cast<ProcessIdentifier>(pid);
        }
        // The reply is freed only on Success, the only case in which values was filled.
        XResClientIdsDestroy(count, values);
    }
    return process;
}

} // namespace

bool hasEwmhWindowManager(X11Display& display)
{
    bool running = false;
    try {
        display.checked("looking for the window manager",
                        [&] { running = managerNamesItself(display.handle(), display.rootWindow()); });
    } catch (const std::system_error&) {
        // The window named there has gone: the manager that set it is no longer running.
        return false;
    }
    return running;
}

std::optional<unsigned long> activeWindow(X11Display& display)
{
    Display* connection = display.handle();
    const Window root = display.rootWindow();
    std::optional<unsigned long> active;
    // This is decided outside the checked block, in its own checked call. When the manager has
    // gone, the input focus is used instead of a stale _NET_ACTIVE_WINDOW.
    const bool managed = hasEwmhWindowManager(display);
    try {
        display.checked("reading the active window", [&] {
            if (managed) {
                const Atom activeAtom = XInternAtom(connection, "_NET_ACTIVE_WINDOW", False);
                const auto named = x11::firstLongProperty(connection, root, activeAtom, XA_WINDOW);
                // A manager may set _NET_ACTIVE_WINDOW to None when nothing is active, and that
                // becomes nullopt.
                if (named && *named != None) active = *named;
                return;
            }
            Window focus = None;
            int revert = 0;
            XGetInputFocus(connection, &focus, &revert);
            // PointerRoot means the focus follows the pointer with no window of its own, so there
            // is nothing to report.
            if (focus == None || focus == PointerRoot) return;
            // The focus may sit on a child window; the top-level window above it is reported, or
            // nothing when none is found.
            if (const Window top = x11::topLevelOf(connection, root, focus); top != None) active = top;
        });
    } catch (const std::system_error&) {
        // The window went away while it was being read: nothing is active any more.
        return std::nullopt;
    }
    return active;
}

std::optional<ProcessIdentifier> windowProcess(X11Display& display, unsigned long window)
{
    Display* connection = display.handle();
    std::optional<ProcessIdentifier> owner;
    try {
        display.checked("reading the owner of a window", [&] {
            const Atom processId = XInternAtom(connection, "_NET_WM_PID", False);
            if (const auto pid = x11::firstLongProperty(connection, window, processId, XA_CARDINAL); pid && *pid > 0) {
                owner = static_cast<ProcessIdentifier>(*pid);
            }
        });
        // The X-Resource extension is asked, in a second checked call, only when _NET_WM_PID is
        // missing or not positive.
        if (!owner) {
            display.checked("asking the server for the owner of a window",
                            [&] { owner = clientProcess(connection, window); });
        }
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return owner;
}

std::optional<std::string> windowClass(X11Display& display, unsigned long window)
{
    std::optional<std::string> found;
    try {
        display.checked("reading the class of a window", [&] {
            XClassHint hint{};
            if (!XGetClassHint(display.handle(), window, &hint)) return;
            if (hint.res_class) found = hint.res_class;
            // Both strings that Xlib allocated are freed, res_class only after it has been copied
            // into found.
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return found;
}

std::optional<ProcessIdentifier> activeWindowProcess(X11Display& display)
{
    const auto window = activeWindow(display);
    if (!window) return std::nullopt;
    return windowProcess(display, *window);
}

} // namespace orvane::platform
