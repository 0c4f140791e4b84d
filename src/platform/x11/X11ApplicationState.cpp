/*
 * isActive compares the active window's owner with getpid(); an unknown owner (nullopt) never
 * compares equal, so the result is false.
 */
#include "platform/x11/X11ApplicationState.h"

#include "platform/x11/X11ActiveWindow.h"

#include <unistd.h>

namespace orvane::platform {

X11ApplicationState::X11ApplicationState(X11Display& display) : display_(display) {}

bool X11ApplicationState::isActive() const
{
    return activeWindowProcess(display_) == static_cast<ProcessIdentifier>(getpid());
}

} // namespace orvane::platform
