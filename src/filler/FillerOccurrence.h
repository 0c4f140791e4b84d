#pragma once

#include "base/Uuid.h"
#include "platform/CharacterRange.h"

#include <cstdint>
#include <string>

namespace orvane::filler {

// One place where a filler word stands in a text, as FillerRemovalTextProcessor found it.
struct FillerOccurrence {
    // 1 for the first occurrence of one search, then 2, 3, ... in text order.
    std::int64_t id = 0;
    // The `id` of the FillerEntry that matched.
    base::Uuid entryID;
    // The characters of `range` exactly as written (not normalized).
    std::string text;
    // What the occurrence covers, in characters of the text it was found in.
    platform::CharacterRange range;
    // Up to 40 characters on each side with the occurrence between "<target>" and "</target>".
    std::string context;
    // The entry's word also stands immediately before or after this occurrence (as in まあまあ).
    bool adjacentDuplicate = false;

    friend bool operator==(const FillerOccurrence&, const FillerOccurrence&) = default;
};

} // namespace orvane::filler
