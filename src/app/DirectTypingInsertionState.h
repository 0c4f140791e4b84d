#pragma once

#include "speech/TextInsertionMethod.h"

#include <memory>

namespace orvane::app {

// The switch between normal insertion and the onboarding try-out: while `isActive`, a dictation
// types into the try-out field through `insertionMethod` instead of into another application.
// Owned by the application model, which keeps it in step with the onboarding window's key status
// and step; the voice input controller reads it at the start of every dictation. Main thread only.
struct DirectTypingInsertionState {
    // The try-out step is on screen in the key window.
    bool isActive = false;
    // Appends to the try-out field; set when the onboarding window is created.
    std::shared_ptr<speech::TextInsertionMethod> insertionMethod;
};

} // namespace orvane::app
