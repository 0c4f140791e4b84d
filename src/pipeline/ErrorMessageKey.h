#pragma once

#include <exception>
#include <string_view>

namespace orvane::pipeline {

// The string-table key of the message that tells the user why a dictation failed with `error`:
// one key per microphone, insertion and speech-engine error the user can act on,
// "error.transcription.empty" for the controller's own errors (nothing to insert), and
// "error.transcription.failed" for everything else, a cancellation error included.
[[nodiscard]] std::string_view errorMessageKey(const std::exception_ptr& error) noexcept;

} // namespace orvane::pipeline
