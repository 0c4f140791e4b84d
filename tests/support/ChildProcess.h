#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orvane::testing {

// Variables set (or replaced) in a child's environment, over this process's own.
using EnvironmentVariables = std::map<std::string, std::string>;

// A program started for a test (X server, window manager, terminal, xdotool, the program under
// test), found on PATH. Destroying it ends it (SIGTERM, then SIGKILL if it lingers) and reaps it.
class ChildProcess {
public:
    // `redirects` are (descriptor in the child, descriptor here) pairs; stdin otherwise reads
    // /dev/null, and stdout and stderr go there.
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<int, int>>& redirects = {},
                          const EnvironmentVariables& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const noexcept { return pid_; }
    // Waits for the program to end by itself; its exit code, or nullopt when it did not end
    // within `limit` or ended by a signal.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs a program to its end (within 30 seconds); its exit code (-1 when it failed to end).
int run(const std::vector<std::string>& arguments);

} // namespace orvane::testing
