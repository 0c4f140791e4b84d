#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::pipeline {

// The voice input controller's own errors. `recordingInterrupted` and `recordingTimeLimitReached`
// fail nothing: they are what the overlay tells after inserting the text of a recording that the
// microphone cut off, or that ended by itself at the controller's time limit.
enum class VoiceInputError {
    emptyTranscript = 1,
    streamingSessionUnavailable,
    recordingInterrupted,
    recordingTimeLimitReached,
};

const std::error_category& voiceInputErrorCategory() noexcept;

inline std::error_code make_error_code(VoiceInputError e) noexcept
{
    return {static_cast<int>(e), voiceInputErrorCategory()};
}

} // namespace orvane::pipeline

template <>
struct std::is_error_code_enum<orvane::pipeline::VoiceInputError> : std::true_type {};
