/*
 * Supplies the error category that X11Error codes report under.
 */
#include "platform/x11/X11Error.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

const std::error_category& x11ErrorCategory() noexcept
{
    // One static instance, built on first use, since error codes compare their categories by
    // address.
    static const async::EnumErrorCategory<X11Error, 3> category(
        "X11Error", {"displayUnavailable", "extensionUnavailable", "requestFailed"});
    return category;
}

} // namespace orvane::platform
