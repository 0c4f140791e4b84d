#include "platform/wayland/WaylandError.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

const std::error_category& waylandErrorCategory() noexcept
{
    static const async::EnumErrorCategory<WaylandError, 3> category(
        "WaylandError", {"displayUnavailable", "protocolUnavailable", "connectionLost"});
    return category;
}

} // namespace orvane::platform
