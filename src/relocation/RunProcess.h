#pragma once

#include "platform/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::relocation {

// What a tool wrote.
struct ProcessOutput {
    std::string standardOutput;
    std::string standardError;
};

// The name prefixes of the files that hold a running tool's output.
inline constexpr std::string_view standardOutputFilePrefix = "orv-move-stdout-";
inline constexpr std::string_view standardErrorFilePrefix = "orv-move-stderr-";

// Runs the tool at `executable` with `arguments` and waits for it, on the calling thread.
//
// Its output goes to two new files in `temporaryDirectory` (the system's temporary folder when
// empty), named by the prefixes above and a new random UUID each. They are created exclusively
// (an existing file or link by that name is an error, never reused) and readable by the owner
// only, and they are deleted in every outcome.
//
// Exit status 0 gives both outputs. Any other status throws MoveToApplicationsShellError with
// the status and the standard error. A file that cannot be created, or a tool that cannot be
// started, throws that error (std::system_error or std::filesystem::filesystem_error).
ProcessOutput runProcess(platform::ProcessRunner& runner, const std::filesystem::path& temporaryDirectory,
                         const std::filesystem::path& executable, const std::vector<std::string>& arguments);

} // namespace orvane::relocation
