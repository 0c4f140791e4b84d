/*
 * Holds every default in one dictionary behind one mutex, so a snapshot, load or store made from
 * any thread sees each earlier store whole.
 */
#include "platform/still/InMemoryUserDefaults.h"

namespace orvane::platform {

base::PropertyValue::Dictionary InMemoryUserDefaults::dictionaryRepresentation() const
{
    const std::lock_guard lock(mutex_);
    return values_;
}

std::optional<base::PropertyValue> InMemoryUserDefaults::load(std::string_view key) const
{
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void InMemoryUserDefaults::store(std::string_view key, std::optional<base::PropertyValue> value)
{
    const std::lock_guard lock(mutex_);
    // An empty value deletes the key; deleting a key that is absent changes nothing.
    if (value) {
        values_.insert_or_assign(std::string(key), std::move(*value));
    } else if (const auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
}

} // namespace orvane::platform
