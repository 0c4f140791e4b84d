#pragma once

#include "pipeline/RecordingOverlayMode.h"

#include <string>

namespace orvane::pipeline {

// The recording overlay as the voice input controller drives it. Called on the main thread.
class OverlayController {
public:
    virtual ~OverlayController() = default;
    OverlayController(const OverlayController&) = delete;
    OverlayController& operator=(const OverlayController&) = delete;

    // Makes the overlay visible, or keeps it visible, showing `mode`, the message `text` (empty:
    // the mode's default message) and the input level `audioLevel` (nominally 0 to 1). Repeated
    // calls that change only the level update the meter.
    virtual void show(RecordingOverlayMode mode, const std::string& text, float audioLevel) = 0;
    // Removes the overlay from the screen; a later `show` brings it back.
    virtual void hide() = 0;

protected:
    OverlayController() = default;
};

} // namespace orvane::pipeline
