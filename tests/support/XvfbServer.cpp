/*
 * Starts Xvfb as a child process and learns which display it took. The -displayfd option makes
 * Xvfb write its display number to descriptor 3, which is wired to the write end of a pipe. The
 * constructor closes its own copy of that end, so a read sees end of file if Xvfb exits without
 * writing. It then waits up to 20 seconds for a full line.
 */
#include "support/XvfbServer.h"

#include <array>
#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::testing {

namespace {

// Xvfb writes the display number it chose to this descriptor once it accepts connections.
constexpr int displayNumberDescriptor = 3;

// Collects text until it ends in a newline and strips that newline, so "3\n" gives "3". A timeout,
// a failed or timed-out poll, end of file or a read error stops the loop early and throws.
std::string readDisplayNumber(int descriptor)
{
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{descriptor, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        std::array<char, 16> buffer{};
        const auto count = ::read(descriptor, buffer.data(), buffer.size());
        if (count <= 0) break;
        number.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (number.empty() || number.back() != '\n') throw std::runtime_error("Xvfb did not start");
    number.pop_back();
    return number;
}

} // namespace

XvfbServer::XvfbServer(const std::string& screen)
{
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) throw std::runtime_error("pipe");
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(displayNumberDescriptor), "-nolisten", "tcp",
                                 "-screen", "0", screen},
        std::vector<std::pair<int, int>>{{displayNumberDescriptor, pipe[1]}});
    ::close(pipe[1]);
    // If the read throws, the read end is closed before the error goes on; process_ is already
    // set, so it is destroyed with the other members.
    try {
        display_ = ":" + readDisplayNumber(pipe[0]);
    } catch (...) {
        ::close(pipe[0]);
        throw;
    }
    ::close(pipe[0]);
}

} // namespace orvane::testing
