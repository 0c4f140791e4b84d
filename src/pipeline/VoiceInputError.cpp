/*
 * Provides the single category object that every VoiceInputError code carries.
 */
#include "pipeline/VoiceInputError.h"

#include "async/ErrorCategory.h"

namespace orvane::pipeline {

const std::error_category& voiceInputErrorCategory() noexcept
{
    // A function-local static is constructed once, thread-safely, so all codes share one category.
    static const async::EnumErrorCategory<VoiceInputError, 4> category(
        "VoiceInputError",
        {"emptyTranscript", "streamingSessionUnavailable", "recordingInterrupted", "recordingTimeLimitReached"});
    return category;
}

} // namespace orvane::pipeline
