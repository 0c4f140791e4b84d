#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::platform {

// How a request to the language model failed, thrown as std::system_error (whose text gives the
// details: the transfer error, the status, what was wrong with the answer).
enum class LanguageModelError {
    unavailable = 1,   // no model is set up to ask
    connectionFailed,  // the model's service could not be reached, or the exchange broke off
    serverError,       // the service answered with an error status
    malformedResponse, // the answer carries no generated content
    decodingFailure,   // the generated content does not fit the requested schema
};

const std::error_category& languageModelErrorCategory() noexcept;

inline std::error_code make_error_code(LanguageModelError e) noexcept
{
    return {static_cast<int>(e), languageModelErrorCategory()};
}

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::LanguageModelError> : std::true_type {};
