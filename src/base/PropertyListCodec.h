#pragma once

#include "base/PropertyValue.h"

#include <optional>
#include <string>
#include <string_view>

// Property lists in Apple's XML and binary formats, on libplist 2.2.
namespace orvane::base {

// Reads an XML or a binary property list. nullopt when `bytes` is no property list, when its
// root cannot be represented, or when it nests deeper than 256 levels.
//
// What libplist 2.2 gives and how it is read:
// - integers: libplist keeps them as unsigned 64-bit values but remembers whether the text was
//   above INT64_MAX; a negative integer reads back as itself, one above INT64_MAX (only other
//   tools write those) reads as a real of that magnitude;
// - dates read as reals: seconds since 1970-01-01 00:00 UTC, so writing the list back stores a
//   real in place of the date;
// - UIDs (found only in keyed archives) are left out of their array or dictionary, and so are
//   strings, and dictionary entries whose key, that hold a NUL character (binary lists can).
[[nodiscard]] std::optional<PropertyValue> parsePropertyList(std::string_view bytes);

// The XML property list of `value`. Integers are written signed ("-5"); reals with 17
// significant digits, so they read back exactly (NaN and infinities too).
// Strings go out as they are, so the caller keeps them valid UTF-8 without NUL characters.
[[nodiscard]] std::string xmlPropertyList(const PropertyValue& value);

} // namespace orvane::base
