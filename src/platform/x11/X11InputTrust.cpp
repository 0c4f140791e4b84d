#include "platform/x11/X11InputTrust.h"

#include "platform/x11/X11Display.h"

#include <system_error>

namespace orvane::platform {

bool isX11InputTrusted(const std::string& displayName)
{
    try {
        // The connection checks the extensions as it opens.
        const X11Display display(displayName);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace orvane::platform
