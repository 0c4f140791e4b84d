#include "cli/ClipboardHandOff.h"

#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <fcntl.h>
#include <iostream>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::cli {

namespace {

// The child a waiting parent passes terminating signals on to; a signal handler can reach
// nothing else.
volatile sig_atomic_t childToSignal = 0;

void passOn(int signal)
{
    if (childToSignal > 0) ::kill(static_cast<pid_t>(childToSignal), signal);
}

constexpr std::array<int, 3> terminatingSignals{SIGINT, SIGTERM, SIGHUP};

} // namespace

// An address that cannot be parsed makes every connection attempt fail at once.
void preventSessionBusAutolaunch()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat status {};
        const std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

ClipboardHandOff::ClipboardHandOff()
{
    // Before any thread exists.
    preventSessionBusAutolaunch();
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ < 0) {
        const int error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (child_ == 0) {
        ::close(pipe[0]);
        channel_ = pipe[1];
    } else {
        ::close(pipe[1]);
        channel_ = pipe[0];
    }
}

ClipboardHandOff::~ClipboardHandOff()
{
    if (channel_ >= 0) ::close(channel_);
}

std::optional<int> ClipboardHandOff::waitInParent()
{
    if (child_ == 0) return std::nullopt;
    childToSignal = child_;
    struct sigaction forward {};
    forward.sa_handler = passOn;
    sigemptyset(&forward.sa_mask);
    for (const int signal : terminatingSignals) ::sigaction(signal, &forward, nullptr);

    unsigned char code = 0;
    ssize_t count = 0;
    do {
        count = ::read(channel_, &code, 1);
    } while (count < 0 && errno == EINTR);
    if (count == 1) return code;

    // The child ended without reporting: its own exit status says how.
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

void ClipboardHandOff::report(int exitCode)
{
    if (child_ != 0 || channel_ < 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const auto code = static_cast<unsigned char>(exitCode);
    while (::write(channel_, &code, 1) < 0 && errno == EINTR) {
    }
    ::close(channel_);
    channel_ = -1;
    // Whoever reads this command's output is done with it; the terminal is the user's again.
    ::setsid();
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close(nothing);
    }
}

void ClipboardHandOff::serveWhileOwned(const platform::QtPasteboard& pasteboard)
{
    if (!pasteboard.ownsContents()) return;
    QEventLoop loop;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !pasteboard.ownsContents()) loop.quit();
    });
    // Ownership may have moved on between the question above and the connection.
    if (pasteboard.ownsContents()) loop.exec();
}

} // namespace orvane::cli
