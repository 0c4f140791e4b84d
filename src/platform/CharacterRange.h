#pragma once

#include <cstddef>

namespace orvane::platform {

// A half-open range [lower, upper) of character positions in one particular text, where a
// character is a grapheme cluster (GraphemeBreaker.h) and position i is the boundary before the
// i-th cluster. A range means something only in the text it was taken from.
struct CharacterRange {
    std::size_t lower = 0;
    std::size_t upper = 0;

    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

} // namespace orvane::platform
