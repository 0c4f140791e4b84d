/*
 * Supplies the error category that names SystemSpeechEngineError codes for std::error_code.
 */
#include "speech/SystemSpeechEngineError.h"

#include "async/ErrorCategory.h"

namespace orvane::speech {

const std::error_category& systemSpeechEngineErrorCategory() noexcept
{
    // The function-local static is built once, on the first call, and every error code refers to
    // this same object.
    static const async::EnumErrorCategory<SystemSpeechEngineError, 3> category(
        "SystemSpeechEngineError", {"localeUnsupported", "audioFormatUnavailable", "modelDownloadUnavailable"});
    return category;
}

} // namespace orvane::speech
