#pragma once

#include "platform/StringTables.h"

#include <exception>
#include <string>
#include <string_view>

namespace orvane::pipeline {

// The string-table key of the message that tells the user why a dictation failed with `error`:
// one key per microphone, insertion, speech-engine and speech-server error the user can act on,
// "error.transcription.empty" for the controller's own errors (nothing to insert), and
// "error.transcription.failed" for everything else, a cancellation error included.
[[nodiscard]] std::string_view errorMessageKey(const std::exception_ptr& error) noexcept;

// The text of that message in `strings`; a speech server that does not answer is named by its
// address, a recording that reached the controller's time limit by the limit's minutes.
[[nodiscard]] std::string errorMessage(const std::exception_ptr& error, const platform::StringTables& strings);

} // namespace orvane::pipeline
