#pragma once

#include "platform/ProcessRunner.h"

namespace orvane::platform {

// Runs tools with posix_spawn and waits for them with waitpid.
class PosixProcessRunner final : public ProcessRunner {
public:
    int run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
            std::FILE* standardOutput, std::FILE* standardError) override;
};

} // namespace orvane::platform
