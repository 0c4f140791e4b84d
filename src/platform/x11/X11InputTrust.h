#pragma once

#include <string>

namespace orvane::platform {

// Whether this process may post keyboard input into other applications and watch the keyboard:
// on X11 nothing is asked of the user, so it may when the X server at `displayName` (DISPLAY when
// empty) offers what the program needs for that (XTEST, XInputExtension 2.1 and XKEYBOARD). The
// answer of the accessibility trust on Linux. Opens and closes a connection.
[[nodiscard]] bool isX11InputTrusted(const std::string& displayName = {});

} // namespace orvane::platform
