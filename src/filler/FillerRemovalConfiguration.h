#pragma once

#include "filler/FillerEntry.h"

#include <vector>

namespace orvane::filler {

// The whole filler-removal setting: the master switch and the words, in the user's order.
struct FillerRemovalConfiguration {
    bool isEnabled = true;
    std::vector<FillerEntry> entries;

    friend bool operator==(const FillerRemovalConfiguration&, const FillerRemovalConfiguration&) = default;
};

} // namespace orvane::filler
