#pragma once

#include "async/Task.h"
#include "platform/AudioFormat.h"
#include "platform/PcmBlock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane::platform {

// An audio engine whose input is recorded in blocks: it routes its input to a device, reports
// the input's format, hands the input to a tap block by block on its real-time audio thread,
// starts and stops, and reports a recording that ends without `stop` (an interruption). One
// engine serves one recording.
//
// Threads: every member but the tap's and the interruption handler's calls is made from the
// caller's threads, one at a time. The tap block runs on the engine's audio thread, in capture
// order, one block at a time; it must return quickly and never call back into the engine. `stop`
// and `removeTap` may be called from any thread except the audio thread itself, and once they
// return the tap is not running and is not called again.
//
// `setInputDevice` and `inputFormat` ask the system and may wait for another process (a sound
// server) as long as the adapter lets it take: callers make them from a background executor,
// never from a thread that must keep turning (the desktop's main thread). The other members
// never wait for another process: `start` only asks for the recording, and its task waits for
// the answer without holding a thread, so the main thread may call them.
class AudioEngine {
public:
    // Receives one block of input. The block is handed over: the engine keeps no reference to it.
    using TapBlock = std::function<void(std::shared_ptr<const PcmBlock> block)>;
    // Told that the recording ended by itself: the device went away, or the system's sound
    // service did.
    using InterruptionHandler = std::function<void()>;

    virtual ~AudioEngine() = default;

    // Records from the device with this object id (AudioDeviceDescription::objectID) from now on
    // instead of the system's default input. False when the device cannot be chosen.
    virtual bool setInputDevice(std::uint32_t objectID) = 0;

    // The format in which the input delivers its samples, for the device chosen now. A rate of 0
    // or no channels means there is no usable input.
    [[nodiscard]] virtual AudioFormat inputFormat() const = 0;

    // Replaces any tap with `block`, which receives the input in blocks of `frames` frames in
    // `format` (the input format). A block at the end of the input (or at `stop`) may be shorter.
    virtual void installTap(std::size_t frames, const AudioFormat& format, TapBlock block) = 0;
    // Removes the tap, if any.
    virtual void removeTap() = 0;

    // Starts recording the input whose format `inputFormat` last read; the tap receives blocks
    // from now on. Fails with the engine's error when it cannot start, and with the cancellation
    // error when `stop` comes before it has started: a start that waits for a device or a sound
    // server ends there.
    virtual async::Task<void> start() = 0;
    // Stops recording (or a start in progress) and releases the device. Harmless when the engine
    // is not running.
    virtual void stop() = 0;

    // Replaces any interruption handler with `handler`, called once on the audio thread after
    // the last block when the recording ends without `stop`; not called after `stop`. It must
    // not call back into the engine. Set before `start`.
    virtual void setInterruptionHandler(InterruptionHandler handler) = 0;

protected:
    AudioEngine() = default;
    AudioEngine(const AudioEngine&) = default;
    AudioEngine& operator=(const AudioEngine&) = default;
};

} // namespace orvane::platform
