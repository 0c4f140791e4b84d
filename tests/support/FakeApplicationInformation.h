#pragma once

#include "platform/ApplicationInformation.h"

#include <optional>
#include <string>

namespace orvane::testing {

// Application information as the test sets it; absent values by default.
class FakeApplicationInformation final : public platform::ApplicationInformation {
public:
    std::optional<std::string> name;
    std::optional<std::string> version;

    [[nodiscard]] std::optional<std::string> displayName() const override { return name; }
    [[nodiscard]] std::optional<std::string> versionString() const override { return version; }
};

} // namespace orvane::testing
