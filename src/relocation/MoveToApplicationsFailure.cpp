/*
 * Gives MoveToApplicationsFailure its error category, built once as a function-local static, with
 * names in the enum's order.
 */
#include "relocation/MoveToApplicationsFailure.h"

#include "async/ErrorCategory.h"

namespace orvane::relocation {

const std::error_category& moveToApplicationsFailureCategory() noexcept
{
    static const async::EnumErrorCategory<MoveToApplicationsFailure, 4> category(
        "MoveToApplicationsFailure", {"invalidSource", "conflictingApplication", "copyFailed", "launchFailed"});
    return category;
}

} // namespace orvane::relocation
