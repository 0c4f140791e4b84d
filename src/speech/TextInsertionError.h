#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::speech {

// Why an insertion technique could not put text into the focused application.
enum class TextInsertionError {
    accessibilityPermissionDenied = 1,
    eventCreationFailed,
};

const std::error_category& textInsertionErrorCategory() noexcept;

inline std::error_code make_error_code(TextInsertionError e) noexcept
{
    return {static_cast<int>(e), textInsertionErrorCategory()};
}

} // namespace orvane::speech

template <>
struct std::is_error_code_enum<orvane::speech::TextInsertionError> : std::true_type {};
