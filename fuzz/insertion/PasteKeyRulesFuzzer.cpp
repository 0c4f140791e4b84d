// Feeds arbitrary bytes, read as a property list the way the settings file is, to the reader of
// the paste-key table as the value under "insertion.pasteKeys". The rules in effect are the
// user's valid records, in their order, then the built-in rules: every record of the user's is
// either one rule with a class and a key name that reads back as its key, or nothing.
#include "FuzzInvariant.h"
#include "base/PropertyListCodec.h"
#include "insertion/PasteKeyRules.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace orvane;
using base::PropertyValue;

using orvane::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = base::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    const platform::InMemoryUserDefaults defaults({{"insertion.pasteKeys", *value}});
    const auto rules = insertion::loadPasteKeyRules(defaults);

    const auto& builtIn = insertion::builtInPasteKeyRules();
    check(rules.size() >= builtIn.size() && std::equal(builtIn.begin(), builtIn.end(), rules.end() - static_cast<std::ptrdiff_t>(builtIn.size())),
          "the built-in rules are not last");
    const auto* records = value->get<PropertyValue::Array>();
    const std::size_t own = rules.size() - builtIn.size();
    check(own <= (records ? records->size() : 0), "more rules of the user's than records");

    // The user's rules match their records in order, each to the first record after the last
    // that holds its class and key.
    std::size_t next = 0;
    for (std::size_t i = 0; i < own; ++i) {
        const auto& rule = rules[i];
        check(!rule.windowClass.empty(), "a rule without a class");
        check(platform::pasteKeyFromRawValue(platform::pasteKeyRawValue(rule.key)) == rule.key,
              "a rule whose key name reads as another key");
        bool found = false;
        for (; next < records->size() && !found; ++next) {
            const auto* fields = (*records)[next].get<PropertyValue::Dictionary>();
            if (!fields || !fields->contains("windowClass") || !fields->contains("key")) continue;
            const auto* windowClass = fields->at("windowClass").get<std::string>();
            const auto* key = fields->at("key").get<std::string>();
            found = windowClass && *windowClass == rule.windowClass && key && *key == platform::pasteKeyRawValue(rule.key);
        }
        check(found, "a rule of the user's that no record holds, or out of order");
    }
    return 0;
}
