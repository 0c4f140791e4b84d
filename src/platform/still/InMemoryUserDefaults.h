#pragma once

#include "platform/UserDefaults.h"

#include <mutex>

namespace orvane::platform {

// A user-defaults store that lives in memory only: for tests and for runs that must leave the
// user's settings alone.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(base::PropertyValue::Dictionary initial) : values_(std::move(initial)) {}

    [[nodiscard]] base::PropertyValue::Dictionary dictionaryRepresentation() const override;
    std::error_code synchronize() override { return {}; }

private:
    [[nodiscard]] std::optional<base::PropertyValue> load(std::string_view key) const override;
    void store(std::string_view key, std::optional<base::PropertyValue> value) override;

    mutable std::mutex mutex_;
    base::PropertyValue::Dictionary values_;
};

} // namespace orvane::platform
