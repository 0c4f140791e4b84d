#pragma once

#include "async/Task.h"
#include "pipeline/TranscriptPostProcessingResult.h"

#include <functional>
#include <string>

namespace orvane::pipeline {

// Turns raw recogniser text into the text to insert, so that the controller and the streaming
// session do not depend on how the cleaning is done (in the application: filler removal). A
// value wrapping one asynchronous text function; copies share nothing but the function.
class TranscriptPostProcessor {
public:
    // Must never fail and be safe to call from any thread.
    using ProcessText = std::function<async::Task<TranscriptPostProcessingResult>(std::string)>;

    // Throws std::invalid_argument when `processText` is empty.
    explicit TranscriptPostProcessor(ProcessText processText);

    // The processing of `text`. The task keeps its own copy of the function, so it may outlive
    // this post-processor (a coroutine lambda's captures live in the function object).
    [[nodiscard]] async::Task<TranscriptPostProcessingResult> processText(std::string text) const;

private:
    ProcessText processText_;
};

} // namespace orvane::pipeline
