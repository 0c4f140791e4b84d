#pragma once

#include <string>

namespace orvane::cli {

// The whole of the standard input, exactly as given, read with read(2) to its end: a read error
// is an error rather than a quiet end of the input (as std::cin's buffer would make it). Throws
// UsageError when the input cannot be read or is not valid UTF-8.
[[nodiscard]] std::string readStandardInputText();

} // namespace orvane::cli
