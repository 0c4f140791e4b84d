#pragma once

#include <string>

namespace orvane::filler {

// A text with fillers taken out, and whether that took white space away at either end (so that
// text typed piece by piece can put a separating space back).
struct FillerRemovalResult {
    std::string text;
    // A removal that began at the start of the text took white space with it.
    bool leadingWhitespaceWasRemoved = false;
    // A removal that ended at the end of the text took white space with it.
    bool trailingWhitespaceWasRemoved = false;

    friend bool operator==(const FillerRemovalResult&, const FillerRemovalResult&) = default;
};

} // namespace orvane::filler
