#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::speech {

// Why an insertion technique could not put text into the focused application.
enum class TextInsertionError {
    accessibilityPermissionDenied = 1,
    eventCreationFailed,
    // The keys were made but could not be typed: the window system refused them, or it had no
    // key left for a character.
    deliveryFailed,
    // The paste keystroke did not reach the window in time (the user held a modifier key past
    // the limit) or could not be made there: the text stays on the clipboard.
    pasteNotDelivered,
};

const std::error_category& textInsertionErrorCategory() noexcept;

inline std::error_code make_error_code(TextInsertionError e) noexcept
{
    return {static_cast<int>(e), textInsertionErrorCategory()};
}

} // namespace orvane::speech

template <>
struct std::is_error_code_enum<orvane::speech::TextInsertionError> : std::true_type {};
