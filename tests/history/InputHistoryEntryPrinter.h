#pragma once

#include "history/InputHistoryEntry.h"

#include <ostream>

namespace orvane::history {

// Lets GoogleTest show entries in failure messages.
inline void PrintTo(const InputHistoryEntry& entry, std::ostream* out)
{
    *out << "{" << entry.id.uuidString() << ", \"" << entry.text << "\", " << entry.createdAt.count() << "s}";
}

} // namespace orvane::history
