#pragma once

#include "base/Uuid.h"
#include "filler/FillerRemovalMode.h"

#include <string>

namespace orvane::filler {

// One filler word of the configuration.
struct FillerEntry {
    // Built-in entries have fixed identifiers; entries the user adds get a random one.
    base::Uuid id;
    // The word as the user typed it, without surrounding white space.
    std::string text;
    FillerRemovalMode mode = FillerRemovalMode::always;

    friend bool operator==(const FillerEntry&, const FillerEntry&) = default;
};

} // namespace orvane::filler
