#pragma once

#include "pipeline/StreamingSession.h"
#include "pipeline/TranscriptPostProcessor.h"
#include "speech/TextInsertionMethod.h"

#include <functional>
#include <memory>
#include <string>

namespace orvane::pipeline {

// The two ways the voice input controller makes a streaming session. The application binds them
// to the session type and its platform services; tests bind them to fakes. A construction that
// is empty, or returns no session, leaves the dictation without one.
struct StreamingSessionFactory {
    // Whether the insertion target recorded at the start is still the current one.
    using TargetCheck = std::function<bool()>;
    // Puts held-back text where the user can paste it.
    using CopyToClipboard = std::function<void(const std::string&)>;

    // A session that types into the window that is frontmost at this moment and copies to the
    // pasteboard what it could not type there.
    std::function<std::shared_ptr<StreamingSession>(std::shared_ptr<speech::TextInsertionMethod> insertionMethod,
                                                    TranscriptPostProcessor postProcessor)>
        forFrontmostApplication;

    // A session with the given target check and pasteboard action.
    using WithTargetCheck = std::function<std::shared_ptr<StreamingSession>(
        std::shared_ptr<speech::TextInsertionMethod> insertionMethod, TranscriptPostProcessor postProcessor,
        TargetCheck targetIsCurrent, CopyToClipboard copyToClipboard)>;
    WithTargetCheck withTargetCheck;
};

} // namespace orvane::pipeline
