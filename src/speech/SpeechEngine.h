#pragma once

#include "async/Task.h"
#include "speech/AudioStream.h"
#include "speech/SpeechModelStatus.h"
#include "speech/SpeechTranscriptionUpdate.h"

#include <functional>
#include <string>

namespace orvane::speech {

// A recogniser that turns a stream of captured audio into text. One instance serves the whole
// run. Operations run their work on background executors while the calling task is suspended;
// the tasks they return refer to the engine, so callers keep it alive until the task ends.
class SpeechEngine {
public:
    // Called for every recogniser result, possibly on a background thread, never concurrently
    // with itself.
    using UpdateHandler = std::function<void(const SpeechTranscriptionUpdate&)>;

    virtual ~SpeechEngine() = default;
    SpeechEngine(const SpeechEngine&) = delete;
    SpeechEngine& operator=(const SpeechEngine&) = delete;

    // A stable name of the implementation.
    [[nodiscard]] virtual std::string identifier() const = 0;

    // Whether the model can be used; never fails: every internal failure reads as `unsupported`.
    virtual async::Task<SpeechModelStatus> modelStatus() = 0;

    // Returns when the model is installed: at once when it already is, after downloading and
    // installing it otherwise. May fail.
    virtual async::Task<void> installModel() = 0;

    // Transcribes `audio` until it ends, reporting each result to `onUpdate`; returns after the
    // stream has ended and every result has been delivered, with the complete finalized
    // transcript (the finalizedText of the last update, or empty). Installs the model first, as
    // installModel does. May fail.
    virtual async::Task<std::string> transcribe(AudioStream audio, UpdateHandler onUpdate) = 0;

protected:
    SpeechEngine() = default;
};

} // namespace orvane::speech
