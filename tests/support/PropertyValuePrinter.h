#pragma once

#include "platform/PropertyValue.h"

#include <iosfwd>

namespace orvane::platform {

// Lets GoogleTest show property values in failure messages, e.g. {"a": [1, "two", <01 ff>]}.
void PrintTo(const PropertyValue& value, std::ostream* out);

} // namespace orvane::platform
