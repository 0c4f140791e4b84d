/*
 * Builds the error for a tool that exited non-zero, keeping its status and its captured standard
 * error.
 */
#include "relocation/MoveToApplicationsShellError.h"

#include <utility>

namespace orvane::relocation {

MoveToApplicationsShellError::MoveToApplicationsShellError(std::int32_t status, std::string output)
    : std::runtime_error("the tool exited with status " + std::to_string(status)),
      status_(status),
      output_(std::move(output))
{
}

} // namespace orvane::relocation
