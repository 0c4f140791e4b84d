#pragma once

#include "async/AsyncChannel.h"
#include "async/Cancellation.h"
#include "speech/AudioCaptureSource.h"
#include "speech/AudioBuffer.h"
#include "support/EventLog.h"
#include "support/Gate.h"

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane::testing {

// A 16 kHz mono float buffer holding `samples`.
inline speech::AudioBuffer monoBuffer(const std::vector<float>& samples, double sampleRate = 16000)
{
    return speech::AudioBuffer(platform::PcmBlock::fromInterleaved<float>(sampleRate, 1, std::span(samples)));
}

// A capture source driven by the test: it delivers the buffers and levels the test gives it,
// and behaves as the interface says about `stop` (the stream ends; a stop before capturing began
// makes `start` fail with the cancellation error). Records every call.
//
// Script before `start`: `startError` makes start fail; `holdsStart` keeps start pending until
// `beginCapturing` or `stop`, like a device that takes a moment to open.
class FakeAudioCaptureSource final : public speech::AudioCaptureSource {
public:
    std::exception_ptr startError;
    bool holdsStart = false;
    std::shared_ptr<EventLog> log;

    async::Task<speech::AudioStream> start() override
    {
        ++startCount_;
        note("capture: start");
        if (holdsStart) co_await startGate_.waitIgnoringCancellation();
        if (isStopped_) async::throwCancellation();
        if (startError) std::rethrow_exception(startError);
        hasBegun_ = true;
        co_return speech::AudioStream(channel_);
    }

    void setAudioLevelHandler(LevelHandler handler) override
    {
        ++levelHandlerInstallCount_;
        levelHandler_ = std::move(handler);
    }

    void stop() override
    {
        ++stopCount_;
        note("capture: stop");
        isStopped_ = true;
        channel_.close();
        startGate_.open();
    }

    // Lets a held `start` finish.
    void beginCapturing() { startGate_.open(); }
    // Ends capturing as an unplugged microphone does: the stream ends, `stop` has not come.
    void interrupt()
    {
        note("capture: interrupted");
        isInterrupted_ = true;
        channel_.close();
    }
    [[nodiscard]] bool wasInterrupted() const override { return isInterrupted_; }
    // Puts `buffer` into the stream; ignored after `stop`, as a stopped device delivers nothing.
    void deliver(const speech::AudioBuffer& buffer) { channel_.send(buffer); }
    // Calls the installed level handler, as the audio thread would.
    void reportLevel(float level) const
    {
        if (levelHandler_) levelHandler_(level);
    }

    [[nodiscard]] int startCount() const noexcept { return startCount_; }
    [[nodiscard]] int stopCount() const noexcept { return stopCount_; }
    [[nodiscard]] int levelHandlerInstallCount() const noexcept { return levelHandlerInstallCount_; }
    [[nodiscard]] bool isStopped() const noexcept { return isStopped_; }
    // `start` returned a stream.
    [[nodiscard]] bool hasBegun() const noexcept { return hasBegun_; }

private:
    void note(std::string event) const
    {
        if (log) log->add(std::move(event));
    }

    async::AsyncChannel<speech::AudioBuffer> channel_;
    Gate startGate_;
    LevelHandler levelHandler_;
    int startCount_ = 0;
    int stopCount_ = 0;
    int levelHandlerInstallCount_ = 0;
    bool isStopped_ = false;
    bool isInterrupted_ = false;
    bool hasBegun_ = false;
};

} // namespace orvane::testing
