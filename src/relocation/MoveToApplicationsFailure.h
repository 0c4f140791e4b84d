#pragma once

#include <system_error>
#include <type_traits>

namespace orvane::relocation {

// Why a move to the Applications folder failed; thrown as std::system_error.
enum class MoveToApplicationsFailure {
    // The source is no bundle or has no identifier.
    invalidSource = 1,
    // The destination name is taken by something that is not a copy of this application.
    conflictingApplication,
    // Copying failed, or the other running instances could not be ended.
    copyFailed,
    // The new copy could not be started.
    launchFailed,
};

const std::error_category& moveToApplicationsFailureCategory() noexcept;

inline std::error_code make_error_code(MoveToApplicationsFailure e) noexcept
{
    return {static_cast<int>(e), moveToApplicationsFailureCategory()};
}

} // namespace orvane::relocation

template <>
struct std::is_error_code_enum<orvane::relocation::MoveToApplicationsFailure> : std::true_type {};
