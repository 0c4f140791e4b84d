#pragma once

#include "platform/ProcessRunner.h"

#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::testing {

// A process runner that records every run and answers through `handler`, which may write to the
// tool's output files and returns its exit status (0 when no handler is set).
class FakeProcessRunner final : public platform::ProcessRunner {
public:
    struct Run {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
    };
    // Writes `text` to one of the tool's output files.
    static void write(std::FILE* file, const std::string& text) { std::fwrite(text.data(), 1, text.size(), file); }

    std::function<int(const Run& run, std::FILE* standardOutput, std::FILE* standardError)> handler;
    std::vector<Run> runs;

    int run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
            std::FILE* standardOutput, std::FILE* standardError) override
    {
        runs.push_back({executable, arguments});
        if (!handler) return 0;
        const int status = handler(runs.back(), standardOutput, standardError);
        std::fflush(standardOutput);
        std::fflush(standardError);
        return status;
    }
};

} // namespace orvane::testing
