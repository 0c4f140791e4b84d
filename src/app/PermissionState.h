#pragma once

namespace orvane::app {

// A permission of the program as the system reports it.
enum class PermissionState {
    authorized,
    denied,
    notDetermined,
};

} // namespace orvane::app
