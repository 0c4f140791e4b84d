#pragma once

#include <string>

namespace orvane::pipeline {

// The text to insert, and whether the processing took whitespace away at either end of its
// input; the streaming session uses the flags to put a space between separately typed pieces.
struct TranscriptPostProcessingResult {
    std::string text;
    bool leadingWhitespaceWasRemoved = false;
    bool trailingWhitespaceWasRemoved = false;

    friend bool operator==(const TranscriptPostProcessingResult&, const TranscriptPostProcessingResult&) = default;
};

} // namespace orvane::pipeline
