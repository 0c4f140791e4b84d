#pragma once

#include <cstdio>
#include <cstdlib>

namespace orvane::fuzz {

// Ends the run with a finding, naming the invariant, when `condition` does not hold.
inline void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace orvane::fuzz
