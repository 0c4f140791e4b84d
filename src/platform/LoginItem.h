#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace orvane::platform {

// The system's record that starts the application when the user logs in. The record itself is
// the only truth: every question reads it afresh, so a record the user removed or added outside
// the program shows at the next read, and nothing of it is kept anywhere else.
//
// Main thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // The system starts this application at login.
    [[nodiscard]] virtual bool isEnabled() const = 0;

    // Writes the record that starts the running program at login, or removes it. An error when
    // the record could not be written or removed; the record is then as it was.
    virtual std::error_code setEnabled(bool enabled) = 0;

    // The program the record starts, when that is not an installed copy but a build run from its
    // build folder (a developer's); nullopt for an installed program. The settings say so, since
    // that build then starts at every login, whatever is installed.
    [[nodiscard]] virtual std::optional<std::string> developmentBuild() const = 0;

protected:
    LoginItem() = default;
    LoginItem(const LoginItem&) = default;
    LoginItem& operator=(const LoginItem&) = default;
};

} // namespace orvane::platform
