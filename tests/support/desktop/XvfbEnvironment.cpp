#include "support/desktop/XvfbEnvironment.h"

#include <QGuiApplication>

#include <array>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace orvane::testing {

namespace {

std::string displayName;

// Xvfb writes the display number it chose to this descriptor once it accepts connections.
constexpr int displayNumberDescriptor = 3;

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

void XvfbEnvironment::SetUp()
{
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) throw std::runtime_error("pipe");
    // A binary that needs another screen names it before its tests start.
    const char* screen = std::getenv("ORVANE_TEST_SCREEN");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(displayNumberDescriptor), "-nolisten", "tcp",
                                 "-screen", "0", screen ? screen : "1280x800x24"},
        std::vector<std::pair<int, int>>{{displayNumberDescriptor, pipe[1]}});
    ::close(pipe[1]);
    displayName = ":" + readDisplayNumber(pipe[0]);
    ::close(pipe[0]);
    ::setenv("DISPLAY", displayName.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    static int argc = 1;
    static char name[] = "x11_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QGuiApplication>(argc, argv);
}

void XvfbEnvironment::TearDown()
{
    application_.reset();
    server_.reset();
}

const std::string& XvfbEnvironment::display()
{
    return displayName;
}

// Every x11 test runs against this server.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

} // namespace orvane::testing
