#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::platform {

// Failures of the X11 adapters.
enum class X11Error {
    // No X server could be reached (DISPLAY unset or wrong, server gone).
    displayUnavailable = 1,
    // The server lacks an extension the adapters need (XInputExtension 2.1, XTEST, XKEYBOARD).
    extensionUnavailable,
    // The server answered a request with an X error.
    requestFailed,
};

const std::error_category& x11ErrorCategory() noexcept;

inline std::error_code make_error_code(X11Error e) noexcept
{
    return {static_cast<int>(e), x11ErrorCategory()};
}

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::X11Error> : std::true_type {};
