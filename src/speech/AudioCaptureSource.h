#pragma once

#include "async/Task.h"
#include "speech/AudioStream.h"

#include <functional>

namespace orvane::speech {

// A source of captured audio for one dictation. Instances are shared (std::shared_ptr) and told
// apart by identity: the pipeline compares the pointers.
class AudioCaptureSource {
public:
    // Receives the current input level (nominally 0 to 1) on the source's audio thread.
    using LevelHandler = std::function<void(float)>;

    virtual ~AudioCaptureSource() = default;
    AudioCaptureSource(const AudioCaptureSource&) = delete;
    AudioCaptureSource& operator=(const AudioCaptureSource&) = delete;

    // Begins capturing; the stream delivers buffers in capture order and ends after `stop`.
    // Fails with the source's errors, and with the cancellation error when `stop` came before
    // capturing began.
    virtual async::Task<AudioStream> start() = 0;

    // Installs the level handler, which the source calls from its audio thread at a rate of its
    // choosing while capturing. Installing resets the source's throttling, so the next level is
    // delivered at once. Called before `start`.
    virtual void setAudioLevelHandler(LevelHandler handler) = 0;

    // Stops capturing, ends the stream (buffers already delivered stay delivered) and releases
    // the device. Callable at any time, more than once.
    virtual void stop() = 0;

    // Capturing ended by itself, before `stop`: the microphone was unplugged, or the system's
    // sound service went away. The stream has then ended after the last buffer heard. May be
    // asked from any thread; once the stream has ended, the answer no longer changes.
    [[nodiscard]] virtual bool wasInterrupted() const = 0;

protected:
    AudioCaptureSource() = default;
};

} // namespace orvane::speech
