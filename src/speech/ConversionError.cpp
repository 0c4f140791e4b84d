/*
 * Provides the single error category, built on first use, that names each of the three
 * ConversionError values.
 */
#include "speech/ConversionError.h"

#include "async/ErrorCategory.h"

namespace orvane::speech {

const std::error_category& conversionErrorCategory() noexcept
{
    static const async::EnumErrorCategory<ConversionError, 3> category(
        "ConversionError", {"conversionFailed", "failedToCreateConverter", "failedToCreateConversionBuffer"});
    return category;
}

} // namespace orvane::speech
