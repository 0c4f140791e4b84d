#include "platform/KeyboardEventPoster.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

const std::error_category& keyboardEventErrorCategory() noexcept
{
    static const async::EnumErrorCategory<KeyboardEventError, 2> category(
        "KeyboardEventError", {"targetChanged", "deliveryFailed"});
    return category;
}

} // namespace orvane::platform
