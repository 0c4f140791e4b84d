#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::base {

// One value of a property list: what the user-defaults store keeps under a key, and what bundle
// information and other property-list files hold. Booleans, 64-bit signed integers, reals, UTF-8
// strings, bytes, arrays and dictionaries with string keys, nested freely. There is no "null":
// an absent value is an empty std::optional at the call site.
class PropertyValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue, std::less<>>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary>;

    // In the order of Storage's alternatives.
    enum class Kind { boolean, integer, real, string, data, array, dictionary };

    PropertyValue(bool value) : storage_(value) {}
    // Every integer type is kept as a 64-bit signed integer; an unsigned value above
    // INT64_MAX wraps, so callers keep such values in range.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    PropertyValue(T value) : storage_(static_cast<std::int64_t>(value))
    {
    }
    PropertyValue(double value) : storage_(value) {}
    PropertyValue(std::string value) : storage_(std::move(value)) {}
    PropertyValue(std::string_view value) : storage_(std::string(value)) {}
    PropertyValue(const char* value) : storage_(std::string(value)) {}
    PropertyValue(Data value) : storage_(std::move(value)) {}
    PropertyValue(Array value) : storage_(std::move(value)) {}
    PropertyValue(Dictionary value) : storage_(std::move(value)) {}

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }

    // The value when it holds a T (one of Storage's alternatives), otherwise nullptr.
    template <typename T>
    [[nodiscard]] const T* get() const noexcept
    {
        return std::get_if<T>(&storage_);
    }
    template <typename T>
    [[nodiscard]] T* get() noexcept
    {
        return std::get_if<T>(&storage_);
    }

    // For std::visit.
    [[nodiscard]] const Storage& storage() const noexcept { return storage_; }

    // Same kind and equal contents; reals compare as doubles (NaN is unequal to itself).
    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

private:
    Storage storage_;
};

} // namespace orvane::base
