#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::speech {

// Why the system speech engine cannot transcribe: no recogniser for the locale, no audio
// format it accepts, or a model that is missing and cannot be installed.
enum class SystemSpeechEngineError {
    localeUnsupported = 1,
    audioFormatUnavailable,
    modelDownloadUnavailable,
};

const std::error_category& systemSpeechEngineErrorCategory() noexcept;

inline std::error_code make_error_code(SystemSpeechEngineError e) noexcept
{
    return {static_cast<int>(e), systemSpeechEngineErrorCategory()};
}

} // namespace orvane::speech

template <>
struct std::is_error_code_enum<orvane::speech::SystemSpeechEngineError> : std::true_type {};
