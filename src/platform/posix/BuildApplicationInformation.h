#pragma once

#include "platform/ApplicationInformation.h"

#include <optional>
#include <string>
#include <utility>

namespace orvane::platform {

// The application information of a Linux build: there is no bundle, so the composition root
// passes what the build records (the project's name and CMake's project version, given to the
// executable as compile definitions). An empty value counts as not recorded.
class BuildApplicationInformation final : public ApplicationInformation {
public:
    BuildApplicationInformation(std::string displayName, std::string versionString)
        : displayName_(std::move(displayName)), versionString_(std::move(versionString))
    {
    }

    [[nodiscard]] std::optional<std::string> displayName() const override { return recorded(displayName_); }
    [[nodiscard]] std::optional<std::string> versionString() const override { return recorded(versionString_); }

private:
    static std::optional<std::string> recorded(const std::string& value)
    {
        if (value.empty()) return std::nullopt;
        return value;
    }

    std::string displayName_;
    std::string versionString_;
};

} // namespace orvane::platform
