#pragma once

#include <string_view>

namespace orvane::platform {

// The application's identifier: it names its settings and data folders.
inline constexpr std::string_view bundleIdentifier = "app.orvane.Orvane";

} // namespace orvane::platform
