// Feeds arbitrary bytes to the reader of the stored filler list, as the settings file's data holds
// them. The settings give the list the bytes hold, or the built-in list when they hold none; a
// list read from the file is saved again in a form that reads back as the same list, in the same
// bytes the second time.
#include "FuzzInvariant.h"
#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace orvane;
using filler::UserDefaultsFillerRemovalConfigurationProvider;

using orvane::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto decoded = filler::decodeFillerEntries(json);

    const platform::InMemoryUserDefaults stored(
        {{UserDefaultsFillerRemovalConfigurationProvider::entriesKey, base::PropertyValue::Data(data, data + size)}});
    const auto configuration = UserDefaultsFillerRemovalConfigurationProvider::load(stored);
    check(configuration.entries == decoded.value_or(filler::FillerRemovalDefaults::entries()),
          "the settings give another list than the bytes hold");
    if (!decoded) return 0;

    const auto encoded = filler::encodeFillerEntries(*decoded);
    check(encoded.has_value(), "a list read from JSON cannot be written as JSON");
    check(filler::decodeFillerEntries(*encoded) == decoded, "a list written as JSON reads back as another");
    check(filler::encodeFillerEntries(*filler::decodeFillerEntries(*encoded)) == encoded,
          "a list read back is written in other bytes");

    platform::InMemoryUserDefaults saved;
    UserDefaultsFillerRemovalConfigurationProvider::save(configuration.isEnabled, configuration.entries, saved);
    check(UserDefaultsFillerRemovalConfigurationProvider::load(saved) == configuration,
          "saved settings read back as other settings");
    return 0;
}
