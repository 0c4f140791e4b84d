#pragma once

#include "pipeline/RecordingOverlayMode.h"

#include <string>

namespace orvane::ui {

// What the recording overlay shows: the mode, the message of the copied and failure modes
// (empty: the mode's own message) and the input level of the recording mode.
struct RecordingOverlayState {
    pipeline::RecordingOverlayMode mode = pipeline::RecordingOverlayMode::recording;
    std::string text;
    float audioLevel = 0;

    friend bool operator==(const RecordingOverlayState&, const RecordingOverlayState&) = default;
};

} // namespace orvane::ui
