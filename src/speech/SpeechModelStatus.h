#pragma once

#include <optional>
#include <string_view>

namespace orvane::speech {

// Whether the on-device speech model can be used. Stored and compared by its raw value.
enum class SpeechModelStatus {
    unsupported, // "unsupported": no recogniser on this machine or for the engine's locale
    supported,   // "supported": usable once downloaded and installed
    downloading, // "downloading": an installation is in progress
    installed,   // "installed": ready for transcription
};

[[nodiscard]] std::string_view rawValue(SpeechModelStatus status) noexcept;
// The status whose raw value is exactly `raw` (no case folding, no trimming), else nothing.
[[nodiscard]] std::optional<SpeechModelStatus> speechModelStatusFromRawValue(std::string_view raw) noexcept;

} // namespace orvane::speech
