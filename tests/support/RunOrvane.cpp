#include "support/RunOrvane.h"

#include "platform/posix/PosixFiles.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the slowest command under a sanitizer on a busy machine; a hung one ends the test.
constexpr auto timeLimit = std::chrono::seconds(60);

using platform::posix::FileDescriptor;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Pipe makePipe()
{
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
    return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// Appends what `pipe` holds now; closes it at its end.
void readAvailable(FileDescriptor& pipe, std::string& text)
{
    std::array<char, 4096> buffer{};
    while (pipe.valid()) {
        const auto count = ::read(pipe.get(), buffer.data(), buffer.size());
        if (count > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || errno != EAGAIN) pipe.close();
        return;
    }
}

// A program that ends without reading all of its input makes the next write raise SIGPIPE, which
// would end the test: blocked on this thread while it writes, and taken back if raised.
class BrokenPipeSignalBlocked {
public:
    BrokenPipeSignalBlocked()
    {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &signal_, &previous_);
    }
    ~BrokenPipeSignalBlocked()
    {
        if (raised_) {
            const timespec now{};
            while (::sigtimedwait(&signal_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeSignalBlocked(const BrokenPipeSignalBlocked&) = delete;
    BrokenPipeSignalBlocked& operator=(const BrokenPipeSignalBlocked&) = delete;

    void raised() noexcept { raised_ = true; }

private:
    sigset_t signal_{};
    sigset_t previous_{};
    bool raised_ = false;
};

// Writes as much of `unsent` as `pipe` takes now; closes it when the program has closed its end.
void writeAvailable(FileDescriptor& pipe, std::string_view& unsent, BrokenPipeSignalBlocked& brokenPipe)
{
    while (pipe.valid() && !unsent.empty()) {
        const auto count = ::write(pipe.get(), unsent.data(), unsent.size());
        if (count >= 0) {
            unsent.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE) brokenPipe.raised();
        if (errno != EAGAIN) pipe.close();
        return;
    }
}

} // namespace

std::string orvaneExecutable()
{
    return ORVANE_EXECUTABLE;
}

RunOutcome runOrvane(const std::vector<std::string>& arguments, const std::string& input,
                     const EnvironmentVariables& environment, InputEnd inputEnd)
{
    std::vector<std::string> command{orvaneExecutable()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, input, environment, inputEnd);
}

RunOutcome runCommand(const std::vector<std::string>& command, const std::string& input,
                      const EnvironmentVariables& environment, InputEnd inputEnd)
{
    Pipe in = makePipe();
    Pipe out = makePipe();
    Pipe err = makePipe();
    ChildProcess process(command,
                         {{STDIN_FILENO, in.read.get()}, {STDOUT_FILENO, out.write.get()}, {STDERR_FILENO, err.write.get()}},
                         environment);
    in.read.close();
    out.write.close();
    err.write.close();
    for (const auto& end : {in.write.get(), out.read.get(), err.read.get()}) ::fcntl(end, F_SETFL, O_NONBLOCK);
    // Readable once the program has ended: its output is then complete, though a program it
    // started may still hold the pipes open. Through syscall(), as Debian 12's <sys/pidfd.h>
    // declares pidfd_open without C linkage.
    const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, process.pid(), 0)));
    if (!ended.valid()) throw std::system_error(errno, std::system_category(), "pidfd_open");

    BrokenPipeSignalBlocked brokenPipe;
    RunOutcome outcome;
    std::string_view unsent = input;
    const auto deadline = Clock::now() + timeLimit;
    for (;;) {
        if (unsent.empty() && inputEnd == InputEnd::afterText) in.write.close();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return outcome;
        std::array<pollfd, 4> watched{{{ended.get(), POLLIN, 0},
                                       {out.read.get(), POLLIN, 0},
                                       {err.read.get(), POLLIN, 0},
                                       {unsent.empty() ? -1 : in.write.get(), POLLOUT, 0}}};
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::system_error(errno, std::system_category(), "poll");
        readAvailable(out.read, outcome.output);
        readAvailable(err.read, outcome.errors);
        if (watched[3].revents != 0) writeAvailable(in.write, unsent, brokenPipe);
        if (watched[0].revents != 0) break;
    }
    readAvailable(out.read, outcome.output);
    readAvailable(err.read, outcome.errors);
    outcome.exitCode = process.wait().value_or(-1);
    return outcome;
}

} // namespace orvane::testing
