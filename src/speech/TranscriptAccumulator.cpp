/*
 * Folds recogniser results into a transcript and reports each step as an update.
 */
#include "speech/TranscriptAccumulator.h"

namespace orvane::speech {

SpeechTranscriptionUpdate TranscriptAccumulator::apply(const std::string& text, bool isFinal)
{
    if (isFinal) {
        finalizedText_ += text;
        volatileText_.clear();
    } else {
        volatileText_ = text;
    }
    // Passing finalizedText_ explicitly keeps a tentative update's finalized text, which the
    // constructor would otherwise leave empty. For example, final "a" then tentative "b" gives
    // text "ab" and finalized "a".
    return SpeechTranscriptionUpdate(finalizedText_ + volatileText_, finalizedText_, volatileText_, isFinal);
}

} // namespace orvane::speech
