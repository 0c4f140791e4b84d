/*
 * Provides the single error category object for FillerRemovalError, which std::error_code compares
 * by address.
 */
#include "filler/FillerRemovalError.h"

#include "async/ErrorCategory.h"

namespace orvane::filler {

const std::error_category& fillerRemovalErrorCategory() noexcept
{
    static const async::EnumErrorCategory<FillerRemovalError, 3> category(
        "FillerRemovalError", {"assistantUnavailable", "inconsistentJudgment", "timedOut"});
    return category;
}

} // namespace orvane::filler
