#pragma once

#include <optional>
#include <string>

namespace orvane::speech {

// One progress report of the recogniser.
struct SpeechTranscriptionUpdate {
    // Everything recognised so far: finalizedText followed by volatileText.
    std::string text;
    // Every result the recogniser has declared final, in order; it only ever grows by appending.
    std::string finalizedText;
    // The current tentative result, which the next update may replace; empty right after a
    // final result.
    std::string volatileText;
    // Whether the result that produced this update was final.
    bool isFinal = false;

    // Without a finalized text, it is `text` for a final result and empty otherwise.
    SpeechTranscriptionUpdate(std::string text, std::optional<std::string> finalizedText, std::string volatileText,
                              bool isFinal);

    friend bool operator==(const SpeechTranscriptionUpdate&, const SpeechTranscriptionUpdate&) = default;
};

} // namespace orvane::speech
