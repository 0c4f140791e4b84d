#pragma once

#include "async/AsyncChannel.h"
#include "async/Executor.h"
#include "async/Spawn.h"
#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"
#include "platform/SystemPermissions.h"
#include "platform/UserDefaults.h"
#include "speech/AudioCaptureSource.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane::speech {

// The microphone as a capture source for one dictation: checks the permission, routes the audio
// engine to the chosen microphone (or the default input), taps the input in blocks of 2048
// frames, hands every block on through an unbounded stream, and reports the input level at most
// 30 times a second.
//
// When the engine reports that the recording ended by itself (an interruption), the stream ends
// there, after the last block the engine handed over, and the capture tells it as
// `wasInterrupted`; the device is released at `stop`, as after any recording.
//
// The questions to the system (the device list, the routing to the chosen microphone, the
// input's format) may wait for a sound server, so they run on the background executor: the
// thread that calls `start` never waits for another process. The start, from those questions
// to a running engine, gets `engineStartTimeLimit`: a sound server that does not answer, or
// takes the stream and never makes it ready, must not hold the dictation (and the shortcut) for
// ever. A `stop` during the start ends it at once with the cancellation error; an engine that
// is starting is stopped, which ends its start. A stop after the engine handed over its first
// block ends a capture that began instead: the start gives the stream of what was heard.
//
// Used once: after `stop` a later `start` fails with the cancellation error. The audio thread
// and the callers share a small state under one lock that is held for field access only, never
// while the level handler runs, the engine starts or stops, or the stream ends. The tap holds
// that state, not the capture, so the last reference to a capture is never dropped on the
// audio thread; dropping it stops the capture.
class MicrophoneCapture final : public AudioCaptureSource {
public:
    static constexpr std::size_t tapFrames = 2048;
    // Level updates are capped at 30 a second whatever the block rate.
    static constexpr std::chrono::nanoseconds levelInterval = std::chrono::nanoseconds(std::chrono::seconds(1)) / 30;
    // Longer than any sound server takes to open a recording, a Bluetooth headset switching to
    // its microphone included.
    static constexpr std::chrono::seconds engineStartTimeLimit{5};

    struct Collaborators {
        // Made for this capture; its input is tapped.
        std::unique_ptr<platform::AudioEngine> audioEngine;
        std::shared_ptr<const platform::AudioDevices> devices;
        std::shared_ptr<platform::SystemPermissions> permissions;
        // Where the chosen microphone is kept ("input.microphone.uid").
        std::shared_ptr<const platform::UserDefaults> defaults;
    };

    // Throws std::invalid_argument when a collaborator is missing. `clock` (the main executor)
    // gives the time of the level throttle; `background` asks the system. Both must outlive the
    // capture and every start it began.
    MicrophoneCapture(Collaborators collaborators, const async::Executor& clock, async::Executor& background);
    ~MicrophoneCapture() override;

    // Fails with MicrophoneCaptureError::permissionDenied or ::inputFormatUnavailable, with the
    // engine's start error, with ::startTimedOut when the system gave no device list (its sound
    // server does not answer) or the engine has not started within `engineStartTimeLimit` (on
    // the executor the start is awaited on), or with the cancellation error when `stop` came
    // before or during it and before the first block.
    async::Task<AudioStream> start() override;
    void setAudioLevelHandler(LevelHandler handler) override;
    void stop() override;
    [[nodiscard]] bool wasInterrupted() const override;

private:
    struct State {
        std::optional<async::AsyncChannel<AudioBuffer>> continuation;
        std::shared_ptr<const LevelHandler> audioLevelHandler;
        // The start in progress, past the permission; a stop ends it.
        async::TaskHandle<AudioStream> start;
        // The tap is installed and the engine's start has been called and has not ended yet.
        bool isStarting = false;
        bool isRunning = false;
        bool stopRequested = false;
        bool wasInterrupted = false;
        // A block has reached the stream: capture has begun, whatever the engine's start says.
        bool hasCaptured = false;
        // When a level was last delivered; nothing means the next block delivers one at once.
        std::optional<async::TimePoint> lastAudioLevelTime;
    };
    // What the audio thread and the callers share.
    struct Shared {
        explicit Shared(const async::Executor& clock_) : clock(&clock_) {}
        const async::Executor* clock;
        std::mutex lock;
        State state;
    };

    [[nodiscard]] async::Task<bool> microphoneAccessGranted() const;
    // From the questions to the system to a running engine: the part of `start` that its time
    // limit covers. It shares what it uses, as it may end after the capture's start has given up.
    static async::Task<AudioStream> startEngine(std::shared_ptr<platform::AudioEngine> engine,
                                                std::shared_ptr<const platform::AudioDevices> devices,
                                                std::shared_ptr<const platform::UserDefaults> defaults,
                                                std::shared_ptr<Shared> shared,
                                                async::AsyncChannel<AudioBuffer> continuation,
                                                async::Executor& background);
    // On the background executor: routes the engine to the stored choice when it is present and
    // gives the input's format. Throws startTimedOut without a device list, inputFormatUnavailable
    // without a usable input.
    static platform::AudioFormat prepareEngine(platform::AudioEngine& engine, const platform::AudioDevices& devices,
                                               const platform::UserDefaults& defaults);
    // After a failed or abandoned start: no tap, no engine, the stream ended.
    void abandonStart();
    static void handleBlock(Shared& shared, const async::AsyncChannel<AudioBuffer>& continuation,
                            std::shared_ptr<const platform::PcmBlock> block);
    static void handleInterruption(Shared& shared);

    // Shared with the engine's start, which may outlive an abandoned `start` of the capture.
    const std::shared_ptr<platform::AudioEngine> engine_;
    const std::shared_ptr<const platform::AudioDevices> devices_;
    const std::shared_ptr<platform::SystemPermissions> permissions_;
    const std::shared_ptr<const platform::UserDefaults> defaults_;
    async::Executor& background_;
    const std::shared_ptr<Shared> shared_;
};

} // namespace orvane::speech
