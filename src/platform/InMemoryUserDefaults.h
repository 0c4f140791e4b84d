#pragma once

#include "platform/UserDefaults.h"

#include <mutex>

namespace orvane::platform {

// A user-defaults store that lives in memory only: for tests and for runs that must leave the
// user's settings alone.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(PropertyValue::Dictionary initial) : values_(std::move(initial)) {}

    [[nodiscard]] PropertyValue::Dictionary dictionaryRepresentation() const override;
    std::error_code synchronize() override { return {}; }

private:
    [[nodiscard]] std::optional<PropertyValue> load(std::string_view key) const override;
    void store(std::string_view key, std::optional<PropertyValue> value) override;

    mutable std::mutex mutex_;
    PropertyValue::Dictionary values_;
};

} // namespace orvane::platform
