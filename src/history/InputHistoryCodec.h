#pragma once

#include "history/InputHistoryEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The history file's format: UTF-8 JSON, an array (newest entry first) of objects with the
// members "createdAt" (number, seconds since 2001-01-01 00:00:00 UTC), "id" (the UUID, canonical
// upper-case form) and "text" (string).
namespace orvane::history {

// The entries of `json`, in the file's order and as many as it holds; nullopt when it is no such
// array: malformed JSON or UTF-8, an element that is no object, a required member missing or of
// the wrong type, an id that is no UUID, a time that is no finite number. Members beyond the
// three are ignored.
[[nodiscard]] std::optional<std::vector<InputHistoryEntry>> decodeInputHistory(std::string_view json);

// The file contents for `entries`: pretty-printed, two spaces per level, one member per line,
// member names sorted. Text that is not valid UTF-8 is written with U+FFFD in place of each
// ill-formed sequence. Does not throw, short of running out of memory.
[[nodiscard]] std::string encodeInputHistory(const std::vector<InputHistoryEntry>& entries);

} // namespace orvane::history
