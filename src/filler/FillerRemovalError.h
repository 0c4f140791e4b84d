#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::filler {

// Why contextual filler judging gave no usable answer. The remover keeps every contextual
// candidate in each case.
enum class FillerRemovalError {
    assistantUnavailable = 1, // the language model cannot be used now
    inconsistentJudgment,     // the answer does not judge exactly the candidates asked about
    timedOut,                 // no answer within the remover's time limit
};

const std::error_category& fillerRemovalErrorCategory() noexcept;

inline std::error_code make_error_code(FillerRemovalError e) noexcept
{
    return {static_cast<int>(e), fillerRemovalErrorCategory()};
}

} // namespace orvane::filler

template <>
struct std::is_error_code_enum<orvane::filler::FillerRemovalError> : std::true_type {};
