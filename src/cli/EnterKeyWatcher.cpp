/*
 * Runs a thread that polls standard input together with the read end of a private pipe. The
 * destructor writes one byte into that pipe so the thread returns, then joins it. The thread calls
 * the callback at most once, on the first newline or, when asked, at end of input, and then exits.
 */
#include "cli/EnterKeyWatcher.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace orvane::cli {

EnterKeyWatcher::EnterKeyWatcher(bool endOfInputCounts, std::function<void()> pressed)
{
    // O_CLOEXEC keeps both pipe ends out of any program this process starts.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
    thread_ = std::thread([this, endOfInputCounts, pressed = std::move(pressed)] { watch(endOfInputCounts, pressed); });
}

EnterKeyWatcher::~EnterKeyWatcher()
{
    const char stop = 0;
    // A write cut short by a signal is retried, since without the byte the join below would wait
    // for input that may never come.
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void EnterKeyWatcher::watch(bool endOfInputCounts, const std::function<void()>& pressed) const
{
    std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
    std::array<char, 256> buffer{};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked first, so a stop wins even when input is also ready.
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        const ssize_t read = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) {
            // The input has ended (or cannot be read): nothing more will come from it.
            if (endOfInputCounts) pressed();
            return;
        }
        // Bytes after the first newline in the same read are consumed and dropped.
        for (ssize_t i = 0; i < read; ++i) {
            if (buffer[static_cast<std::size_t>(i)] == '\n') {
                pressed();
                return;
            }
        }
    }
}

} // namespace orvane::cli
