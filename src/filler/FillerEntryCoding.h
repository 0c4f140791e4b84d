#pragma once

#include "filler/FillerEntry.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::filler {

// The stored JSON form of a filler list, one object per entry in list order:
//   [{"id":"6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1","text":"えー","mode":"always"}, ...]

// Compact JSON with the keys in the order id, text, mode and the identifier in upper case;
// nullopt when a text is not valid UTF-8, which JSON cannot hold.
[[nodiscard]] std::optional<std::string> encodeFillerEntries(std::span<const FillerEntry> entries);

// The list held by `json`, which may be empty. Keys may come in any order and unknown keys are
// ignored, but every object needs all three with the right types, an identifier in UUID form (either
// case) and one of the two modes: a single entry that fails makes the whole text undecodable
// (nullopt), as does anything that is not a JSON array.
[[nodiscard]] std::optional<std::vector<FillerEntry>> decodeFillerEntries(std::string_view json);

} // namespace orvane::filler
