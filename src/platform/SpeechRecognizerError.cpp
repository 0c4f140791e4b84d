/*
 * Defines the SpeechRecognizerError category and the SpeechServerUnavailable constructor.
 */
#include "platform/SpeechRecognizerError.h"

#include "async/ErrorCategory.h"

#include <utility>

namespace orvane::platform {

const std::error_category& speechRecognizerErrorCategory() noexcept
{
    // Built once on first use; the names follow the enumerators' order.
    static const async::EnumErrorCategory<SpeechRecognizerError, 5> category(
        "SpeechRecognizerError",
        {"noServerAddress", "serverNotAnswering", "serverFailed", "malformedAnswer", "answerTimedOut"});
    return category;
}

// Moving the address into shared storage lets copies of the exception share one string.
SpeechServerUnavailable::SpeechServerUnavailable(SpeechRecognizerError error, std::string address,
                                                 const std::string& details)
    : std::system_error(error, details), address_(std::make_shared<const std::string>(std::move(address)))
{
}

} // namespace orvane::platform
