#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvane::relocation {

// A tool that ran and exited with a non-zero status. It stays inside relocation: a move turns it
// into MoveToApplicationsFailure::copyFailed, the disk-image check into "not a disk image".
class MoveToApplicationsShellError : public std::runtime_error {
public:
    // `output` is the tool's standard error when it is valid UTF-8, else empty.
    MoveToApplicationsShellError(std::int32_t status, std::string output);

    [[nodiscard]] std::int32_t status() const noexcept { return status_; }
    [[nodiscard]] const std::string& output() const noexcept { return output_; }

private:
    std::int32_t status_;
    std::string output_;
};

} // namespace orvane::relocation
