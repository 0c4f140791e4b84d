#pragma once

#include "filler/FillerRemovalConfigurationProviding.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <span>

namespace orvane::filler {

// The filler configuration kept in the user-defaults store:
//   "fillerRemoval.isEnabled"  boolean; the switch is on while the key is absent
//   "fillerRemoval.entries"    data holding the list's JSON (FillerEntryCoding.h); the built-in
//                              list is used while the key is absent or does not decode, and is
//                              not written back. A stored empty list stays empty.
class UserDefaultsFillerRemovalConfigurationProvider final : public FillerRemovalConfigurationProviding {
public:
    static constexpr const char* isEnabledKey = "fillerRemoval.isEnabled";
    static constexpr const char* entriesKey = "fillerRemoval.entries";

    explicit UserDefaultsFillerRemovalConfigurationProvider(std::shared_ptr<const platform::UserDefaults> defaults);

    // Reads the store at every call, so a change saved meanwhile holds from the next call on.
    [[nodiscard]] FillerRemovalConfiguration loadConfiguration() const override;

    [[nodiscard]] static FillerRemovalConfiguration load(const platform::UserDefaults& defaults);

    // Writes the switch, then the list. A list that cannot be encoded (a text that is not valid
    // UTF-8) is not written; the switch still is.
    static void save(bool isEnabled, std::span<const FillerEntry> entries, platform::UserDefaults& defaults);

private:
    std::shared_ptr<const platform::UserDefaults> defaults_;
};

} // namespace orvane::filler
