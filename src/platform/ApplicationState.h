#pragma once

namespace orvane::platform {

// The state of this application on the desktop.
class ApplicationState {
public:
    virtual ~ApplicationState() = default;

    // Whether this application is the active one: one of its windows has the keyboard focus.
    // Main thread only.
    [[nodiscard]] virtual bool isActive() const = 0;

protected:
    ApplicationState() = default;
    ApplicationState(const ApplicationState&) = default;
    ApplicationState& operator=(const ApplicationState&) = default;
};

} // namespace orvane::platform
