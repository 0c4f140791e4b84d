/*
 * Starts a headless sway for a test as the unprivileged user, with its stderr going to a log file
 * in that user's home. It polls the user's runtime directory until the socket appears, then starts
 * the wtype that gives the seat its keyboard. command() builds client command lines aimed at that
 * socket, and log() reads back the file. The order is required: socket_ must be known before
 * command() is used, even for wtype.
 */
#include "wayland/SwayForTests.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace orvane::testing {

namespace {

// Together with startPoll, this gives sway ten seconds, with the directory scanned roughly every
// 20 ms.
constexpr std::chrono::seconds startLimit{10};
constexpr std::chrono::milliseconds startPoll{20};
// Longer than any test: wtype holds its keyboard while it waits.
constexpr const char* keyboardHoldMilliseconds = "86400000";

// The Wayland socket a compositor made in `folder`: wayland-N, beside its lock file.
std::string socketIn(const std::filesystem::path& folder)
{
    // A directory that cannot be read, such as one sway has not made yet, simply yields no entries
    // and an empty name, so the caller keeps polling.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // The lock file shares the wayland- prefix, so the name must not end in .lock and the
        // entry must really be a socket.
        if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket(ignored)) return name;
    }
    return {};
}

} // namespace

SwayForTests::SwayForTests(const UnprivilegedUser& user) : user_(user), log_(user.home() / "sway.log")
{
    const auto config = user.home() / "sway.config";
    std::ofstream(config) << "xwayland disable\n";
    // The {2, log} pair below asks for this file as sway's stderr; the parent closes its own
    // descriptor once the child is made.
    const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    sway_ = std::make_unique<ChildProcess>(
        user.command({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                      "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", config.string()}),
        std::vector<std::pair<int, int>>{{2, log}});
    if (log >= 0) ::close(log);
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while ((socket_ = socketIn(user.runtimeDirectory())).empty()) {
        // The loop ends with an error when the deadline passes or when sway_->wait(startPoll)
        // reports true; the log goes into the exception so the failure shows what sway said.
        if (std::chrono::steady_clock::now() > deadline || sway_->wait(startPoll)) {
            throw std::runtime_error("sway did not start:\n" + this->log());
        }
    }
    keyboard_ = std::make_unique<ChildProcess>(command({"wtype", "-s", keyboardHoldMilliseconds}));
}

SwayForTests::~SwayForTests() = default;

std::vector<std::string> SwayForTests::command(const std::vector<std::string>& arguments) const
{
    // DISPLAY is removed so a client cannot reach an X server instead, and Qt is forced onto its
    // Wayland platform.
    std::vector<std::string> line{"env", "-u", "DISPLAY", "WAYLAND_DISPLAY=" + socket_, "QT_QPA_PLATFORM=wayland"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return user_.command(line);
}

std::string SwayForTests::log() const
{
    std::ifstream file(log_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace orvane::testing
