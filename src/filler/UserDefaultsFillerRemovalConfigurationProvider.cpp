/*
 * Reads and writes the filler switch and word list in a user-defaults store, falling back to
 * built-in values for whatever is absent or unreadable.
 */
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"

#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalDefaults.h"

#include <stdexcept>
#include <string_view>

namespace orvane::filler {

UserDefaultsFillerRemovalConfigurationProvider::UserDefaultsFillerRemovalConfigurationProvider(
    std::shared_ptr<const platform::UserDefaults> defaults)
    : defaults_(std::move(defaults))
{
    // Checked here so that loadConfiguration can dereference the store without a test.
    if (!defaults_) throw std::invalid_argument("UserDefaultsFillerRemovalConfigurationProvider: no store");
}

FillerRemovalConfiguration UserDefaultsFillerRemovalConfigurationProvider::loadConfiguration() const
{
    return load(*defaults_);
}

FillerRemovalConfiguration UserDefaultsFillerRemovalConfigurationProvider::load(const platform::UserDefaults& defaults)
{
    FillerRemovalConfiguration configuration;
    // An absent key means on; a present one is read as a boolean.
    configuration.isEnabled = defaults.object(isEnabledKey) ? defaults.boolean(isEnabledKey) : true;

    std::optional<std::vector<FillerEntry>> stored;
    if (const auto data = defaults.data(entriesKey)) {
        stored = decodeFillerEntries(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    // A decoded list is kept even when it is empty; only an absent key or a failed decode falls
    // back to FillerRemovalDefaults.
    configuration.entries = stored ? std::move(*stored) : FillerRemovalDefaults::entries();
    return configuration;
}

void UserDefaultsFillerRemovalConfigurationProvider::save(bool isEnabled, std::span<const FillerEntry> entries,
                                                          platform::UserDefaults& defaults)
{
    defaults.set(isEnabledKey, isEnabled);
    // The switch has already been stored, so an encoding failure loses only the list.
    if (const auto json = encodeFillerEntries(entries)) {
        defaults.set(entriesKey, base::PropertyValue::Data(json->begin(), json->end()));
    }
}

} // namespace orvane::filler
