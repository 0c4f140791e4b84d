#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::speech {

// Why the microphone capture source cannot start: no permission, no usable input, or an audio
// engine that did not start within the capture's time limit.
enum class MicrophoneCaptureError {
    permissionDenied = 1,
    inputFormatUnavailable,
    startTimedOut,
};

const std::error_category& microphoneCaptureErrorCategory() noexcept;

inline std::error_code make_error_code(MicrophoneCaptureError e) noexcept
{
    return {static_cast<int>(e), microphoneCaptureErrorCategory()};
}

} // namespace orvane::speech

template <>
struct std::is_error_code_enum<orvane::speech::MicrophoneCaptureError> : std::true_type {};
