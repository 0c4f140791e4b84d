#pragma once

#include <filesystem>

namespace orvane::platform {

// The user's configuration folder by the XDG Base Directory rules: $XDG_CONFIG_HOME when it is
// an absolute path, otherwise $HOME/.config (the home folder from the password database when
// HOME is unset or relative). Throws std::runtime_error when there is no home folder at all.
[[nodiscard]] std::filesystem::path xdgConfigHome();

} // namespace orvane::platform
