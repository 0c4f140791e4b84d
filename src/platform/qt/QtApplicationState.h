#pragma once

#include "platform/ApplicationState.h"

namespace orvane::platform {

// The application is active when Qt says so (one of its windows has the focus), or when the
// window system says that this process owns the active window (which also covers windows Qt
// does not manage). Main thread only; `windowSystem` must outlive it.
class QtApplicationState final : public ApplicationState {
public:
    explicit QtApplicationState(const ApplicationState& windowSystem);

    [[nodiscard]] bool isActive() const override;

private:
    const ApplicationState& windowSystem_;
};

} // namespace orvane::platform
