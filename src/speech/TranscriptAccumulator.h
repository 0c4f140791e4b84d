#pragma once

#include "speech/SpeechTranscriptionUpdate.h"

#include <string>

namespace orvane::speech {

// The transcript of one transcription as the recogniser's results arrive: the final results
// joined in order, and the latest tentative result, which the next final one replaces.
//
// Owned by the task that reads the results, which applies them one at a time; the finished
// transcript is handed on as that task's result, so nothing else touches it meanwhile.
class TranscriptAccumulator {
public:
    // Applies one result and gives the update that reports it: a final result is appended to
    // the finalized text and empties the tentative one; a tentative result replaces it.
    SpeechTranscriptionUpdate apply(const std::string& text, bool isFinal);

    [[nodiscard]] const std::string& finalizedText() const noexcept { return finalizedText_; }
    [[nodiscard]] const std::string& volatileText() const noexcept { return volatileText_; }

private:
    std::string finalizedText_;
    std::string volatileText_;
};

} // namespace orvane::speech
