/*
 * Starts a program found on PATH with posix_spawnp, with stdin, stdout and stderr on /dev/null
 * unless redirected, and its environment built from this process's own plus overrides. `wait`
 * polls waitpid without blocking every 5 ms until the deadline, and records a reap so the
 * destructor skips ending the child. Otherwise the destructor sends SIGTERM, waits up to 5
 * seconds, then sends SIGKILL and blocks until reaped.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

namespace {

// This process's environment with `changes` applied, as "NAME=value" entries.
std::vector<std::string> environmentWith(const EnvironmentVariables& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        // The name is the text before the first '='; an overridden name is dropped here and
        // re-added once below, e.g. DISPLAY=:0 with change DISPLAY→:1 yields only DISPLAY=:1.
        if (!changes.contains(std::string(variable.substr(0, variable.find('='))))) entries.emplace_back(variable);
    }
    for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into `texts`, which must outlive them unchanged; the trailing null ends
// argv/envp.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& redirects,
                           const EnvironmentVariables& environment)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in order, so a dup2 here replaces the /dev/null open of the same child
    // descriptor.
    for (const auto& [child, parent] : redirects) posix_spawn_file_actions_adddup2(&actions, parent, child);

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentEntries = environmentWith(environment);
    const auto argv = pointersTo(argumentTexts);
    const auto envp = pointersTo(environmentEntries);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments.front());
}

ChildProcess::~ChildProcess()
{
    if (reaped_) return;
    ::kill(pid_, SIGTERM);
    // A child killed by the signal makes wait return nullopt yet sets reaped_, so both are
    // checked.
    if (wait(std::chrono::seconds(5)) || reaped_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        // Waiting for a real program to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int run(const std::vector<std::string>& arguments)
{
    ChildProcess process(arguments);
    // Yields -1 both after the time limit and after death by a signal.
    return process.wait().value_or(-1);
}

} // namespace orvane::testing
