#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace orvane::platform {

// Finds the desktop's accessibility bus the way libatspi looks for it (AT_SPI_BUS_ADDRESS, then
// the X root window's AT_SPI_BUS property, then the org.a11y.Bus service on the session bus) and
// answers its address only when a connection to it succeeds. Unlike libatspi it never starts
// anything: without DBUS_SESSION_BUS_ADDRESS or a user bus socket ($XDG_RUNTIME_DIR/bus) there
// is no session bus (no autolaunch), and a session bus without a running org.a11y.Bus is asked
// not to start one. Every call to the buses waits at most `limit`. Any thread.
[[nodiscard]] std::optional<std::string> reachableAccessibilityBus(std::chrono::milliseconds limit);

} // namespace orvane::platform
