#include "pipeline/VoiceInputError.h"

#include "async/ErrorCategory.h"

namespace orvane::pipeline {

const std::error_category& voiceInputErrorCategory() noexcept
{
    static const async::EnumErrorCategory<VoiceInputError, 3> category(
        "VoiceInputError", {"emptyTranscript", "streamingSessionUnavailable", "recordingInterrupted"});
    return category;
}

} // namespace orvane::pipeline
