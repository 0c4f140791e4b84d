#pragma once

#include "base/PropertyValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform {

// The user-defaults store: the program's settings, kept under dotted keys ("input.shortcut",
// "settings.inputTiming", ...) and written through at once; there is no save step.
//
// Every operation may be called from any thread.
//
// Typed readings convert the stored value the way Foundation's user defaults do:
//
//   stored value   boolean            integer                doubleValue       string
//   missing        false              0                      0                 nullopt
//   bool           as is              1 / 0                  1 / 0             "1" / "0"
//   integer        non-zero           as is                  as double         decimal text
//   real           non-zero (NaN is   truncated toward 0,    as is             shortest text that
//                  true)              saturated; NaN is 0                      reads back ("0.5", "1")
//   string         see below          leading decimal        leading decimal   as is
//                                     integer, saturated     number
//   data/array/    false              0                      0                 nullopt
//   dictionary
//
// A string reads as a boolean like NSString.boolValue: after leading white space, "Y", "y",
// "T" or "t" is true (so "YES", "yes", "true"); otherwise after an optional sign and any zeros a
// digit 1-9 is true ("1", "007"); everything else ("NO", "false", "0", "", "maybe") is false.
// A string reads as an integer or a double by its leading number after white space, like
// NSString.integerValue / doubleValue: "42abc" is 42, "3.9" is 3 as an integer, "abc" is 0.
// `data`, `array` and `dictionary` return only values of exactly that kind.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored value as it is, or nullopt when nothing is stored under `key`.
    [[nodiscard]] std::optional<base::PropertyValue> object(std::string_view key) const { return load(key); }

    [[nodiscard]] bool boolean(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] double doubleValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<base::PropertyValue::Data> data(std::string_view key) const;
    [[nodiscard]] std::optional<base::PropertyValue::Array> array(std::string_view key) const;
    [[nodiscard]] std::optional<base::PropertyValue::Dictionary> dictionary(std::string_view key) const;

    // Every key with its value.
    [[nodiscard]] virtual base::PropertyValue::Dictionary dictionaryRepresentation() const = 0;

    // Stores `value` under `key`, replacing what was there; PropertyValue converts from bool,
    // integers, double, text, Data, Array and Dictionary, so `set("a.flag", true)` works.
    // Keys and every string inside `value` (dictionary keys included) must be valid UTF-8 without
    // NUL characters, as property lists require; otherwise std::invalid_argument is thrown and
    // nothing changes.
    void set(std::string_view key, base::PropertyValue value);
    void remove(std::string_view key);

    // The change is visible to this process at once. A store kept in storage writes it through
    // at once; when that fails the change is kept and written with the next one, and
    // `synchronize` tries again and returns the error that still keeps a change from being
    // stored (an empty code when everything is stored). A store without storage returns {}.
    virtual std::error_code synchronize() = 0;

protected:
    UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    [[nodiscard]] virtual std::optional<base::PropertyValue> load(std::string_view key) const = 0;
    // `value` is nullopt to remove the key. Keys and strings are already validated.
    virtual void store(std::string_view key, std::optional<base::PropertyValue> value) = 0;
};

} // namespace orvane::platform
