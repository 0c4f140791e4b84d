#pragma once

#include "base/PropertyValue.h"

#include <iosfwd>

namespace orvane::base {

// Lets GoogleTest show property values in failure messages, e.g. {"a": [1, "two", <01 ff>]}.
void PrintTo(const PropertyValue& value, std::ostream* out);

} // namespace orvane::base
