/*
 * Starts a program with its standard streams on /dev/null unless redirected, and collects its exit
 * status by polling waitpid. The destructor relies on reaped_, which only wait sets, so it does
 * not signal a process that has already been collected. Otherwise it sends SIGTERM, allows five
 * seconds, then sends SIGKILL and does a blocking waitpid.
 */
#include "x11/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& redirects)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // This comes after the /dev/null opens so that a redirect of descriptor 1 or 2 replaces them;
    // each pair copies the parent's descriptor onto the child's.
    for (const auto& [child, parent] : redirects) posix_spawn_file_actions_adddup2(&actions, parent, child);

    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawnp needs a null-terminated argument array; the strings stay owned by arguments
    // during the call.
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments.front());
}

ChildProcess::~ChildProcess()
{
    if (reaped_) return;
    ::kill(pid_, SIGTERM);
    // A process ended by a signal makes wait return nullopt even though it has been reaped, hence
    // the second check.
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
            // Death by a signal gives nullopt, as do a timeout and a waitpid error.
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
    // Any outcome other than a normal exit becomes -1.
    return process.wait().value_or(-1);
}

} // namespace orvane::testing
