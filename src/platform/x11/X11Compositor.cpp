/*
 * Detects a compositing manager by asking the X server whether any client owns the default
 * screen's _NET_WM_CM_S selection.
 */
#include "platform/x11/X11Compositor.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <string>

namespace orvane::platform {

bool isCompositingManagerRunning(X11Display& display)
{
    Display* connection = display.handle();
    // On screen 0, for example, the name is _NET_WM_CM_S0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
    const Atom atom = XInternAtom(connection, selection.c_str(), False);
    return XGetSelectionOwner(connection, atom) != None;
}

} // namespace orvane::platform
