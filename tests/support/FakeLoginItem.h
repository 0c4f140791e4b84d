#pragma once

#include "platform/LoginItem.h"

#include <optional>
#include <string>
#include <system_error>

namespace orvane::testing {

// The login record as a flag the test can change behind the program's back; a change the test
// makes fail leaves the flag as it was.
class FakeLoginItem final : public platform::LoginItem {
public:
    bool enabled = false;
    std::error_code failure;
    std::optional<std::string> build;

    [[nodiscard]] bool isEnabled() const override { return enabled; }
    std::error_code setEnabled(bool value) override
    {
        if (!failure) enabled = value;
        return failure;
    }
    [[nodiscard]] std::optional<std::string> developmentBuild() const override { return build; }
};

} // namespace orvane::testing
