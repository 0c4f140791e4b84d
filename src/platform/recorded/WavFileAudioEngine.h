#pragma once

#include "platform/AudioEngine.h"
#include "platform/recorded/WavFile.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvane::platform {

// An audio engine whose input is a sound file: started, it hands the file's frames to the tap
// on an audio thread of its own, in blocks of the tap's size (the last one shorter), either at
// the pace of the audio (a block once its duration has passed, as a microphone delivers it) or
// as fast as the tap takes them. Its one device is the file (WavFileAudioDevices).
class WavFileAudioEngine final : public AudioEngine {
public:
    enum class Pace {
        realTime,
        asFastAsPossible,
    };

    WavFileAudioEngine(std::shared_ptr<const WavFile> file, Pace pace);
    // Stops the audio thread.
    ~WavFileAudioEngine() override;
    WavFileAudioEngine(const WavFileAudioEngine&) = delete;
    WavFileAudioEngine& operator=(const WavFileAudioEngine&) = delete;

    // Called on the audio thread right after the file's last block went to the tap (not when the
    // engine was stopped before). It must not call back into the engine. Set before `start`.
    void setEndOfFileHandler(std::function<void()> handler) { endOfFile_ = std::move(handler); }

    // True only for the file's own device.
    bool setInputDevice(std::uint32_t objectID) override;
    [[nodiscard]] AudioFormat inputFormat() const override { return file_->format(); }
    // Throws std::invalid_argument for a format other than the file's or a block size of 0.
    void installTap(std::size_t frames, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    async::Task<void> start() override;
    void stop() override;
    // A file is never cut off: its end is the end-of-file handler's to report.
    void setInterruptionHandler(InterruptionHandler) override {}

private:
    void deliver(const std::stop_token& stop);

    const std::shared_ptr<const WavFile> file_;
    const Pace pace_;
    std::function<void()> endOfFile_;
    // Held while the tap runs, so that removing it waits for a running call.
    std::mutex tapMutex_;
    TapBlock tap_;
    std::size_t tapFrames_ = 0;
    std::mutex paceMutex_;
    std::condition_variable_any paceWake_;
    std::jthread thread_;
};

} // namespace orvane::platform
