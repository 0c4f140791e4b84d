#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {

// Runs command-line tools. May be called from any thread; a run blocks the calling thread.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts the program at `executable` (a full path; no search) with `arguments`, its standard
    // output written to `standardOutput` and its standard error to `standardError` (open files of
    // the caller), its standard input empty, and no other open file of this process. Waits for it
    // to end and returns its exit status; a process ended by a signal gives 128 plus the signal's
    // number, as shells report it. Throws std::system_error when the program cannot be started.
    virtual int run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::FILE* standardOutput, std::FILE* standardError) = 0;

protected:
    ProcessRunner() = default;
    ProcessRunner(const ProcessRunner&) = default;
    ProcessRunner& operator=(const ProcessRunner&) = default;
};

} // namespace orvane::platform
