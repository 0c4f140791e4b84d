/*
 * Gives LanguageModelError codes their one shared error category.
 */
#include "platform/LanguageModelError.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

const std::error_category& languageModelErrorCategory() noexcept
{
    // Built once on first call, thread-safely; the names follow the enumerators' order.
    static const async::EnumErrorCategory<LanguageModelError, 5> category(
        "LanguageModelError",
        {"unavailable", "connectionFailed", "serverError", "malformedResponse", "decodingFailure"});
    return category;
}

} // namespace orvane::platform
