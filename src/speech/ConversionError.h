#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::speech {

// Why a buffer could not be converted to the recogniser's format. A conversionFailed error
// carries the converter's own reason in its message.
enum class ConversionError {
    conversionFailed = 1,
    failedToCreateConverter,
    failedToCreateConversionBuffer,
};

const std::error_category& conversionErrorCategory() noexcept;

inline std::error_code make_error_code(ConversionError e) noexcept
{
    return {static_cast<int>(e), conversionErrorCategory()};
}

} // namespace orvane::speech

template <>
struct std::is_error_code_enum<orvane::speech::ConversionError> : std::true_type {};
