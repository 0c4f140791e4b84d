/*
 * Provides SpeechServerError's error category, built once on first use and naming each of its
 * three codes.
 */
#include "platform/speechserver/SpeechServerError.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

const std::error_category& speechServerErrorCategory() noexcept
{
    static const async::EnumErrorCategory<SpeechServerError, 3> category(
        "SpeechServerError", {"connectionLost", "malformedMessage", "finalResultTimedOut"});
    return category;
}

} // namespace orvane::platform
