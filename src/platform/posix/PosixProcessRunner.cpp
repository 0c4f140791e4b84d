/*
 * Runs an external program and waits for it, with its input from /dev/null and its output and
 * errors sent to the caller's open files. File actions set up in the child the three standard
 * streams and close every other descriptor. posix_spawn starts the program at the exact path
 * given, with this process's environment. The result is the program's exit status, or 128 plus the
 * signal number when a signal ended it.
 */
#include "platform/posix/PosixProcessRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// The process environment, handed unchanged to the spawned program.
extern char** environ;

namespace orvane::platform {

namespace {

class FileActions {
public:
    FileActions() { check(::posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void openNullInput()
    {
        check(::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0), "addopen");
    }
    void redirect(std::FILE* file, int target)
    {
        const int descriptor = ::fileno(file);
        if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "fileno");
        check(::posix_spawn_file_actions_adddup2(&actions_, descriptor, target), "adddup2");
    }
    // The tool gets its three standard streams and nothing else this process has open (a display
    // connection, a lock file, the other temporary file).
    void closeTheRest()
    {
        // Closes every descriptor from 3 upward in the child.
        check(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1), "addclosefrom");
    }

    [[nodiscard]] const posix_spawn_file_actions_t* get() const noexcept { return &actions_; }

private:
    // The posix_spawn functions return the error number instead of setting errno.
    static void check(int result, const char* what)
    {
        if (result != 0) throw std::system_error(result, std::generic_category(), what);
    }
    posix_spawn_file_actions_t actions_{};
};

int waitForExit(pid_t process)
{
    int status = 0;
    // A wait cut short by a signal is retried.
    while (::waitpid(process, &status, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    // A program killed by signal 9 gives 137, as a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

int PosixProcessRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                            std::FILE* standardOutput, std::FILE* standardError)
{
    // Anything this process buffered must not reach the files after the tool's own output.
    std::fflush(standardOutput);
    std::fflush(standardError);

    FileActions actions;
    actions.openNullInput();
    actions.redirect(standardOutput, STDOUT_FILENO);
    actions.redirect(standardError, STDERR_FILENO);
    actions.closeTheRest();

    const std::string program = executable.string();
    std::vector<char*> argv;
    // Room for the program name in argv[0], each argument, and the closing null pointer.
    argv.reserve(arguments.size() + 2);
    // posix_spawn takes non-const pointers but does not change the strings.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t process = 0;
    const int result = ::posix_spawn(&process, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (result != 0) throw std::system_error(result, std::generic_category(), "cannot start " + program);
    return waitForExit(process);
}

} // namespace orvane::platform
