#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::platform {

// Failures of the Wayland adapters.
enum class WaylandError {
    // No compositor could be reached (WAYLAND_DISPLAY unset or wrong, compositor gone).
    displayUnavailable = 1,
    // The compositor lacks a protocol the adapter needs (a seat, the virtual keyboard).
    protocolUnavailable,
    // The connection broke: the compositor went away or ended it over a protocol error.
    connectionLost,
};

const std::error_category& waylandErrorCategory() noexcept;

inline std::error_code make_error_code(WaylandError e) noexcept
{
    return {static_cast<int>(e), waylandErrorCategory()};
}

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::WaylandError> : std::true_type {};
