/*
 * Gives MicrophoneCaptureError its one error category, so each value becomes a named
 * std::error_code.
 */
#include "speech/MicrophoneCaptureError.h"

#include "async/ErrorCategory.h"

namespace orvane::speech {

const std::error_category& microphoneCaptureErrorCategory() noexcept
{
    // Built once on the first call, even when threads race, then shared by every error code of
    // this kind.
    static const async::EnumErrorCategory<MicrophoneCaptureError, 3> category(
        "MicrophoneCaptureError", {"permissionDenied", "inputFormatUnavailable", "startTimedOut"});
    return category;
}

} // namespace orvane::speech
