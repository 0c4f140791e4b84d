/*
 * A gtest global environment that starts a headless sway as the unprivileged user before any test.
 * It finds sway's Wayland socket name and IPC socket path and keeps them in file-scope variables.
 * It then starts a long-lived wtype so the seat has a keyboard. The static accessors serve tests
 * through those variables and the `environment` pointer. When any startup step throws, the message
 * becomes unavailableReason, and SwayTest skips, or fails under CI. Programs in the session run
 * through `command`, which prefixes env settings and the user's own command line; focus queries
 * parse the JSON of swaymsg get_tree.
 */
#include "support/desktop/SwayEnvironment.h"

#include "support/RunOrvane.h"
#include "support/SkipOrFail.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace orvane::testing {

namespace {

// Set in SetUp and cleared in TearDown; the static members reach the running instance only through
// this pointer.
SwayEnvironment* environment = nullptr;
// Starts non-empty, so a test that runs without SetUp sees sway as unavailable; it is cleared only
// once both sockets are found.
std::string unavailableReason = "sway has not been started";
std::string displayName;
std::string ipcSocket;
std::filesystem::path logFile;

// Input devices stay off: the tests' keys come only from the programs they start. XWayland is
// started lazily, by the first X client: tests that start no X client pay nothing for it.
constexpr const char* configuration = "xwayland enable\n";
// Longer than any test process: wtype holds its keyboard while it waits.
constexpr const char* keyboardHoldMilliseconds = "86400000";

// The compositor's socket in the runtime folder, once it listens.
std::optional<std::string> socketIn(const std::filesystem::path& folder)
{
    // An error opening the folder yields an empty iteration, which reads as "not listening yet".
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // Skips the "wayland-N.lock" file and returns the bare name, e.g. "wayland-1", which is
        // the form WAYLAND_DISPLAY takes.
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) return name;
    }
    return std::nullopt;
}

// sway's IPC socket in the runtime folder.
std::optional<std::string> ipcSocketIn(const std::filesystem::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // Returns the full path, unlike socketIn, because SWAYSOCK takes a path.
        if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) return entry.path().string();
    }
    return std::nullopt;
}

// The X display whose lock file names `compositor`: sway holds its X display's lock file with
// its own process id in it for as long as it runs; the lock files of other users' displays name
// other processes.
std::optional<std::string> xDisplayOf(pid_t compositor)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".X") || !name.ends_with("-lock")) continue;
        pid_t owner = 0;
        // The lock file holds the owner's pid as text. For ".X1-lock" the substring drops 2
        // leading and 5 trailing characters, leaving "1", and the result is ":1".
        if (std::ifstream(entry.path()) >> owner && owner == compositor)
            return ":" + name.substr(2, name.size() - 2 - std::string_view("-lock").size());
    }
    return std::nullopt;
}

// The focused node of sway's layout tree, searched from `node`.
const nlohmann::json* focusedNode(const nlohmann::json& node)
{
    // Nodes without a "focused" key count as unfocused.
    if (node.value("focused", false)) return &node;
    // The search is depth-first, tiled children before floating ones, and the first focused node
    // found wins.
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!node.contains(children)) continue;
        for (const auto& child : node[children])
            if (const auto* found = focusedNode(child)) return found;
    }
    return nullptr;
}

} // namespace

void SwayEnvironment::SetUp()
{
    environment = this;
    try {
        user_ = std::make_unique<UnprivilegedUser>();
        const auto config = user_->home() / "sway-config";
        std::ofstream(config) << configuration;
        // The file is created by this process, so sway, running as another user, reads it through
        // the others-read bit.
        std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::others_read);
        logFile = user_->home() / "sway.log";
        // sway's stderr goes to this file; the parent's descriptor is closed once the child has
        // been started, and O_CLOEXEC keeps it out of other children.
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        sway_ = std::make_unique<ChildProcess>(
            user_->command({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "WLR_BACKENDS=headless",
                            "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "sway", "--config", config.string()}),
            std::vector<std::pair<int, int>>{{2, log}});
        if (log >= 0) ::close(log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::optional<std::string> socket;
        while (!(socket = socketIn(user_->runtimeDirectory()))) {
            // A zero-length wait that reports an end means sway has already exited, so the loop
            // fails at once instead of waiting out the 20 s.
            if (sway_->wait(std::chrono::milliseconds(0)))
                throw std::runtime_error("sway ended at its start (is it installed?)");
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("sway did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        displayName = *socket;
        // Shares the same 20 s deadline, since the IPC socket can appear after the Wayland one.
        while (!(socket = ipcSocketIn(user_->runtimeDirectory()))) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("sway's IPC did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ipcSocket = *socket;
        // Cleared before wtype starts, because command() needs user() and displayName. A failure
        // in wtype still ends in the catch, which sets the reason again.
        unavailableReason.clear();
        // The hold is 86400000 ms, i.e. 24 hours.
        keyboard_ = std::make_unique<ChildProcess>(command({"wtype", "-s", keyboardHoldMilliseconds}));
    } catch (const std::exception& e) {
        unavailableReason = std::string("no headless sway: ") + e.what();
        // wtype is stopped before sway; user_ stays, and it is released in TearDown.
        keyboard_.reset();
        sway_.reset();
    }
}

void SwayEnvironment::TearDown()
{
    // The keyboard client goes first, then the compositor, then the user whose home held their
    // files.
    keyboard_.reset();
    sway_.reset();
    user_.reset();
    environment = nullptr;
}

const std::string& SwayEnvironment::unavailable()
{
    return unavailableReason;
}

const UnprivilegedUser& SwayEnvironment::user()
{
    // Throws when SetUp has not run or the user could not be created.
    if (environment == nullptr || !environment->user_) throw std::logic_error("SwayEnvironment: sway does not run");
    return *environment->user_;
}

const std::string& SwayEnvironment::display()
{
    return displayName;
}

std::vector<std::string> SwayEnvironment::command(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& variables)
{
    // The extra variables come before the arguments so env sets them, e.g. SWAYSOCK for swaymsg.
    std::vector<std::string> line{"env", "-u", "DISPLAY", "WAYLAND_DISPLAY=" + displayName};
    line.insert(line.end(), variables.begin(), variables.end());
    line.insert(line.end(), arguments.begin(), arguments.end());
    return user().command(line);
}

std::optional<pid_t> SwayEnvironment::focusedProcess()
{
    const RunOutcome tree = runCommand(command({"swaymsg", "--raw", "--type", "get_tree"}, {"SWAYSOCK=" + ipcSocket}));
    if (tree.exitCode != 0) throw std::runtime_error("swaymsg failed: " + tree.errors);
    const nlohmann::json layout = nlohmann::json::parse(tree.output);
    const auto* focused = focusedNode(layout);
    // Returns nullopt when nothing is focused, or when the focused node, such as a workspace, has
    // no pid.
    if (focused == nullptr || !focused->contains("pid")) return std::nullopt;
    return (*focused)["pid"].get<pid_t>();
}

bool SwayEnvironment::waitForFocus(pid_t process, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each poll runs swaymsg, and a swaymsg failure throws out of the wait rather than returning
    // false.
    while (focusedProcess() != process) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool SwayEnvironment::waitForNoFocus(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (focusedProcess()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string SwayEnvironment::xDisplay()
{
    // Returns empty when sway is not running.
    if (environment == nullptr || !environment->sway_) return {};
    // sway opens its X display a moment after its Wayland socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::optional<std::string> display;
    while (!(display = xDisplayOf(environment->sway_->pid())) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return display.value_or("");
}

std::string SwayEnvironment::log()
{
    std::ifstream file(logFile);
    // Returns an empty string when the log cannot be opened.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void SwayTest::SetUp()
{
    if (!SwayEnvironment::unavailable().empty()) ORVANE_SKIP_OR_FAIL_UNDER_CI(SwayEnvironment::unavailable());
}

namespace {

// Registered during static initialisation, so gtest runs SetUp before the first test and owns the
// instance.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new SwayEnvironment);

} // namespace

} // namespace orvane::testing
