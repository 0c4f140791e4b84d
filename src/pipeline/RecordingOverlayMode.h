#pragma once

#include <string_view>

namespace orvane::pipeline {

// What the recording overlay shows.
enum class RecordingOverlayMode {
    recording,  // listening, with the live input level
    processing, // the batch transcript is being inserted
    copied,     // text went to the clipboard instead of being typed
    failure,    // a dictation failed; the text says why
};

// The case's name ("recording", ...), for machine-readable output.
[[nodiscard]] constexpr std::string_view modeName(RecordingOverlayMode mode) noexcept
{
    switch (mode) {
    case RecordingOverlayMode::recording:
        return "recording";
    case RecordingOverlayMode::processing:
        return "processing";
    case RecordingOverlayMode::copied:
        return "copied";
    case RecordingOverlayMode::failure:
        return "failure";
    }
    return {};
}

} // namespace orvane::pipeline
