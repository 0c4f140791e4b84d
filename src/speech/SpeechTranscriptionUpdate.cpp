/*
 * Builds a transcription update, filling in the finalized text when the caller gives none.
 */
#include "speech/SpeechTranscriptionUpdate.h"

namespace orvane::speech {

// The fallback copies the member `text`, not the moved-from parameter; `text` is declared first,
// so it is already initialized when `finalizedText` reads it.
SpeechTranscriptionUpdate::SpeechTranscriptionUpdate(std::string text_, std::optional<std::string> finalizedText_,
                                                     std::string volatileText_, bool isFinal_)
    : text(std::move(text_)),
      finalizedText(finalizedText_ ? std::move(*finalizedText_) : (isFinal_ ? text : std::string())),
      volatileText(std::move(volatileText_)), isFinal(isFinal_)
{
}

} // namespace orvane::speech
