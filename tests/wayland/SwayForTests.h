#pragma once

#include "support/ChildProcess.h"
#include "support/RunAsUser.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A headless sway (no screen, software rendering, no XWayland) run as an unprivileged user, as
// sway refuses root, with a configuration of its own: no bar, no wallpaper, no key bindings.
// Every client of it runs as the same user.
//
// Its seat has a keyboard for as long as it runs, as a desktop's has: a virtual keyboard that
// wtype holds. Without one the seat offers no keyboard, a client asks for its keyboard only when
// one appears, and the keys of a virtual keyboard made for one keystroke get there before it.
class SwayForTests {
public:
    // Starts sway and waits for its socket; throws std::runtime_error saying why when it does not
    // come up.
    explicit SwayForTests(const UnprivilegedUser& user);
    ~SwayForTests();
    SwayForTests(const SwayForTests&) = delete;
    SwayForTests& operator=(const SwayForTests&) = delete;

    // The command line that runs `arguments` as the user, as a client of this sway (Qt on its
    // Wayland platform).
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& arguments) const;

    // What sway wrote so far, for a failure's message.
    [[nodiscard]] std::string log() const;

private:
    const UnprivilegedUser& user_;
    std::filesystem::path log_;
    std::string socket_;
    std::unique_ptr<ChildProcess> sway_;
    std::unique_ptr<ChildProcess> keyboard_;
};

} // namespace orvane::testing
