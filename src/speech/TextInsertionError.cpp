/*
 * Supplies the error category that names TextInsertionError codes for std::error_code.
 */
#include "speech/TextInsertionError.h"

#include "async/ErrorCategory.h"

namespace orvane::speech {

const std::error_category& textInsertionErrorCategory() noexcept
{
    // Built once on the first call; every make_error_code for this enum refers to this same
    // category object.
    static const async::EnumErrorCategory<TextInsertionError, 4> category(
        "TextInsertionError",
        {"accessibilityPermissionDenied", "eventCreationFailed", "deliveryFailed", "pasteNotDelivered"});
    return category;
}

} // namespace orvane::speech
