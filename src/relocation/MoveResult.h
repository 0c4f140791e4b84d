#pragma once

#include "relocation/MoveCleanupRequest.h"

#include <filesystem>

namespace orvane::relocation {

// The outcome of a successful move.
struct MoveResult {
    // The bundle to launch: the new copy, or an installed copy newer than the running one.
    std::filesystem::path targetURL;
    // What the launched copy is to clean up.
    MoveCleanupRequest cleanupRequest;
    friend bool operator==(const MoveResult&, const MoveResult&) = default;
};

} // namespace orvane::relocation
