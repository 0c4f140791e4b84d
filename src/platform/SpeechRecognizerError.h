#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace orvane::platform {

// Why a recogniser that is a server of its own, run by the user, cannot transcribe: all are for
// the user to look into, by starting the server, setting its address or reading the server's
// log. Thrown as SpeechServerUnavailable, which names the address.
enum class SpeechRecognizerError {
    noServerAddress = 1, // no usable address of the server is set up
    serverNotAnswering,  // nothing answers at the address, or what answers refuses the connection
    serverFailed,        // the server answered with an HTTP error, or broke the exchange off
    malformedAnswer,     // the server's answer holds no transcript
    answerTimedOut,      // the server took the audio but gave no answer within the time limit
};

const std::error_category& speechRecognizerErrorCategory() noexcept;

inline std::error_code make_error_code(SpeechRecognizerError e) noexcept
{
    return {static_cast<int>(e), speechRecognizerErrorCategory()};
}

// A SpeechRecognizerError with the server's address as the settings hold it (empty when none is
// set), for a message that tells the user which server to look at. Its text adds the details (the
// network's error).
class SpeechServerUnavailable : public std::system_error {
public:
    SpeechServerUnavailable(SpeechRecognizerError error, std::string address, const std::string& details);

    [[nodiscard]] const std::string& address() const noexcept { return *address_; }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const std::string> address_;
};

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::SpeechRecognizerError> : std::true_type {};
