#pragma once

#include <filesystem>

namespace orvane::platform {

// The user's configuration folder by the XDG Base Directory rules: $XDG_CONFIG_HOME when it is
// an absolute path, otherwise $HOME/.config (the home folder from the password database when
// HOME is unset or relative). Throws std::runtime_error when there is no home folder at all.
[[nodiscard]] std::filesystem::path xdgConfigHome();

// The user's data folder by the same rules: $XDG_DATA_HOME when it is an absolute path,
// otherwise $HOME/.local/share. Throws std::runtime_error when there is no home folder at all.
[[nodiscard]] std::filesystem::path xdgDataHome();

// The folder of the application's own data files (the input history):
// xdgDataHome()/app.orvane.Orvane, ~/.local/share/app.orvane.Orvane by default.
[[nodiscard]] std::filesystem::path applicationDataDirectory();

} // namespace orvane::platform
