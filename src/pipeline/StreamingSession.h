#pragma once

#include "async/Task.h"

#include <string>

namespace orvane::pipeline {

// One streaming dictation's typing, as the voice input controller drives it: the finalized text
// of every recogniser update in order, then the final transcript. Used on the main thread; the
// caller awaits each call before making the next, so calls never overlap. The tasks refer to
// the session, so the caller keeps it alive until they end.
class StreamingSession {
public:
    virtual ~StreamingSession() = default;
    StreamingSession(const StreamingSession&) = delete;
    StreamingSession& operator=(const StreamingSession&) = delete;

    // Consumes the finalized text of one update, typing what is new. Never fails.
    virtual async::Task<void> receive(std::string finalizedText) = 0;

    // Consumes the final transcript; true when text was put on the pasteboard instead of being
    // typed. Fails with the first insertion error of the session.
    virtual async::Task<bool> finish(std::string transcript) = 0;

    // The post-processed text of the whole dictation, for the history.
    [[nodiscard]] virtual std::string processedTranscript() const = 0;

protected:
    StreamingSession() = default;
};

} // namespace orvane::pipeline
