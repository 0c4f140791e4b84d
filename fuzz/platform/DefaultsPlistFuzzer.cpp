// Feeds arbitrary bytes to the reader of the settings file, an XML or binary property list as
// SharedPlistFile reads it. Whatever reads as a value is written back by the settings' writer as
// XML that reads back as the same value (a NaN as a NaN), in the same bytes the second time; and
// when it is a dictionary, every typed reading of every key gives an answer.
#include "FuzzInvariant.h"
#include "base/PropertyListCodec.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

using orvane::base::PropertyValue;

namespace {

using orvane::fuzz::check;

// Equal, but a NaN equals a NaN: the file keeps them.
bool equivalent(const PropertyValue& a, const PropertyValue& b)
{
    if (a.kind() != b.kind()) return false;
    if (const auto* real = a.get<double>()) return *real == *b.get<double>() || (std::isnan(*real) && std::isnan(*b.get<double>()));
    if (const auto* array = a.get<PropertyValue::Array>()) {
        const auto& other = *b.get<PropertyValue::Array>();
        if (array->size() != other.size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!equivalent((*array)[i], other[i])) return false;
        }
        return true;
    }
    if (const auto* dictionary = a.get<PropertyValue::Dictionary>()) {
        const auto& other = *b.get<PropertyValue::Dictionary>();
        if (dictionary->size() != other.size()) return false;
        for (auto i = dictionary->begin(), j = other.begin(); i != dictionary->end(); ++i, ++j) {
            if (i->first != j->first || !equivalent(i->second, j->second)) return false;
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = orvane::base::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;

    const std::string xml = orvane::base::xmlPropertyList(*value);
    const auto again = orvane::base::parsePropertyList(xml);
    check(again && equivalent(*again, *value), "a value written as XML reads back as another");
    check(orvane::base::xmlPropertyList(*again) == xml, "a value read back is written in other bytes");

    if (const auto* dictionary = value->get<PropertyValue::Dictionary>()) {
        const orvane::platform::InMemoryUserDefaults defaults(*dictionary);
        for (const auto& [key, stored] : *dictionary) {
            (void)defaults.boolean(key);
            (void)defaults.integer(key);
            (void)defaults.doubleValue(key);
            check(defaults.string(key).has_value() == (stored.kind() <= PropertyValue::Kind::string),
                  "a string reading of a value that has none, or none of one that has");
            (void)defaults.data(key);
            (void)defaults.array(key);
            (void)defaults.dictionary(key);
        }
    }
    return 0;
}
