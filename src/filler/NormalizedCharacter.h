#pragma once

#include "platform/CharacterRange.h"

#include <string>

namespace orvane::filler {

// One character of a text as filler matching sees it (FillerRemovalTextProcessor).
struct NormalizedCharacter {
    // The normalized character (one grapheme cluster, UTF-8).
    std::string value;
    // The source characters it stands for: one, or a whole run of long-vowel marks.
    platform::CharacterRange range;

    friend bool operator==(const NormalizedCharacter&, const NormalizedCharacter&) = default;
};

} // namespace orvane::filler
