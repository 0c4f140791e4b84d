#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::platform {

// How a transcription by the speech server failed once it had started (a start without a server
// fails with SpeechServerUnavailable), thrown as std::system_error (whose text gives the details:
// the network error, the message that could not be read).
enum class SpeechServerError {
    connectionLost = 1,  // the connection broke off or the server closed it before its last result
    malformedMessage,    // the server sent something that is not a result
    finalResultTimedOut, // the server stayed silent after the end of the audio
};

const std::error_category& speechServerErrorCategory() noexcept;

inline std::error_code make_error_code(SpeechServerError e) noexcept
{
    return {static_cast<int>(e), speechServerErrorCategory()};
}

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::SpeechServerError> : std::true_type {};
