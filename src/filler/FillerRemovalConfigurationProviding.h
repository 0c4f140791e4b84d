#pragma once

#include "filler/FillerRemovalConfiguration.h"

namespace orvane::filler {

// Where the filler remover reads the switch and the word list, afresh for every text.
class FillerRemovalConfigurationProviding {
public:
    virtual ~FillerRemovalConfigurationProviding() = default;

    // Never fails: whatever cannot be read falls back to its default. Callable from any thread.
    [[nodiscard]] virtual FillerRemovalConfiguration loadConfiguration() const = 0;
};

} // namespace orvane::filler
