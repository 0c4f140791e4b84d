#pragma once

#include "platform/LoginItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform {

// Starting at login on a freedesktop.org desktop: a desktop entry named after the application in
// the user's autostart folder, as the Desktop Application Autostart rules have it. The file is
// the only record, read afresh at every question: starting at login is on while the file is there
// and does not turn itself off (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
//
// Turning it on writes the whole entry anew, with `Exec` starting this program by its absolute
// path; the file is written beside its place and renamed into it, so a reader never sees half of
// it, with the mode of any other file the user makes. Turning it off removes it. Main thread.
class XdgAutostart final : public LoginItem {
public:
    // `folder` is the autostart folder (made when needed), `program` the absolute path of the
    // program that login starts, and `isDevelopmentBuild` whether that is a build in its build
    // folder rather than an installed copy.
    XdgAutostart(std::filesystem::path folder, std::filesystem::path program, bool isDevelopmentBuild);

    // The user's autostart folder: $XDG_CONFIG_HOME/autostart (~/.config/autostart). Throws
    // std::runtime_error when there is no home folder.
    [[nodiscard]] static std::filesystem::path userFolder();

    // The entry's file in the folder: app.orvane.Orvane.desktop.
    [[nodiscard]] std::filesystem::path file() const;

    [[nodiscard]] bool isEnabled() const override;
    // Turning it on fails with std::errc::illegal_byte_sequence when no desktop entry can name the
    // program (see execValue).
    std::error_code setEnabled(bool enabled) override;
    [[nodiscard]] std::optional<std::string> developmentBuild() const override;

    // The value of an `Exec` key that starts `program` without arguments, by the Desktop Entry
    // rules: the path in double quotes when it holds a reserved character, with '"', '`', '$'
    // and '\' escaped inside the quotes; '%' doubled; and then the string escapes of every value
    // ('\' as "\\", tab, newline and carriage return as "\t", "\n", "\r"). nullopt when the path
    // is not UTF-8 or holds another control character, which no desktop entry can carry.
    [[nodiscard]] static std::optional<std::string> execValue(std::string_view program);

private:
    std::filesystem::path folder_;
    std::filesystem::path program_;
    bool isDevelopmentBuild_;
};

} // namespace orvane::platform
