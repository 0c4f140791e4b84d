#pragma once

#include "platform/ApplicationState.h"

namespace orvane::testing {

// This application's state as the test sets it. Header-only.
class FakeApplicationState final : public platform::ApplicationState {
public:
    bool active = false;

    [[nodiscard]] bool isActive() const override { return active; }
};

} // namespace orvane::testing
