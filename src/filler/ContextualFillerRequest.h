#pragma once

#include <cstdint>
#include <string>

namespace orvane::filler {

// One contextual filler candidate put to the judge, made from a FillerOccurrence.
struct ContextualFillerRequest {
    // The occurrence's number in its text (1, 2, ...); the answer refers to it.
    std::int64_t id = 0;
    // The occurrence as written in the transcript.
    std::string text;
    // Up to 40 characters on each side, the occurrence enclosed in "<target>" and "</target>".
    std::string context;

    friend bool operator==(const ContextualFillerRequest&, const ContextualFillerRequest&) = default;
};

} // namespace orvane::filler
