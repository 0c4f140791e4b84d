#pragma once

#include "support/ChildProcess.h"
#include "support/RunAsUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// The compositor of the tests against a real Wayland desktop: a headless sway (no screen,
// software rendering, no input devices), started before the first test of the process and stopped
// after the last. XWayland starts with the first X client, as the program's own windows are X11's;
// the tests' fields stay on Wayland. sway refuses root, so it runs as the throwaway user of
// UnprivilegedUser, and so does every program a test starts in the session (`command`): clients
// and compositor belong to one user, as on a desktop. Registered by SwayEnvironment.cpp in every
// binary that links orvane_test_sway.
//
// Its seat has a keyboard for as long as it runs, as a desktop's has: a virtual keyboard that
// wtype holds. Without one the seat offers no keyboard, a client asks for its keyboard only when
// one appears, and the keys of a virtual keyboard made for one keystroke get there before it.
//
// When sway cannot be started the tests go on, and `unavailable` says why: a test ends with
// ORVANE_SKIP_OR_FAIL_UNDER_CI (SwayTest does that in its SetUp).
class SwayEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // Why sway is not running; empty while it runs.
    [[nodiscard]] static const std::string& unavailable();
    // The user that sway and its clients run as.
    [[nodiscard]] static const UnprivilegedUser& user();
    // The WAYLAND_DISPLAY value, e.g. "wayland-1".
    [[nodiscard]] static const std::string& display();
    // The DISPLAY value of sway's XWayland, e.g. ":1"; empty when sway has none.
    [[nodiscard]] static std::string xDisplay();
    // The command line that runs `arguments` as the user in the session: WAYLAND_DISPLAY set,
    // DISPLAY unset, and `variables` ("NAME=value") set as well.
    [[nodiscard]] static std::vector<std::string> command(const std::vector<std::string>& arguments,
                                                          const std::vector<std::string>& variables = {});
    // The process of the window that has the keyboard focus, as sway's IPC tells; nullopt when no
    // window has it.
    [[nodiscard]] static std::optional<pid_t> focusedProcess();
    // Waits until the window of `process` has the keyboard focus; false when it has not after
    // `limit`.
    [[nodiscard]] static bool waitForFocus(pid_t process, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until no window has the keyboard focus, the windows of a test gone before the next
    // starts; false when one still has it after `limit`.
    [[nodiscard]] static bool waitForNoFocus(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // What sway wrote so far, for a failure's message.
    [[nodiscard]] static std::string log();

private:
    std::unique_ptr<UnprivilegedUser> user_;
    std::unique_ptr<ChildProcess> sway_;
    std::unique_ptr<ChildProcess> keyboard_;
};

// A test in the sway session: skipped (failed under CI) when sway does not run.
class SwayTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace orvane::testing
