#pragma once

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "platform/AudioEngine.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::testing {

// An audio engine driven by the test. The capture owns the engine, so the test reaches it
// through its `probe`, which outlives it: the probe scripts the engine (format, device choice,
// start) and records the calls; `deliver` runs the tap on the calling thread, as the audio
// thread would, and removing the tap or stopping waits for a running delivery. A start held by
// the test ends with the cancellation error when the engine is stopped first, as the port asks.
class FakeAudioEngine final : public platform::AudioEngine {
public:
    struct Probe {
        platform::AudioFormat format{48000, 2, platform::SampleType::float32, true};
        bool acceptsDevice = true;
        std::exception_ptr startError;
        // Start waits until `finishStart` (a sound server that is slow to answer, or never does).
        bool holdsStart = false;
        // Told of every question about the input ("setInputDevice", "inputFormat") on the asking
        // thread before it is answered: tests see where the questions are asked.
        std::function<void(const std::string& question)> onQuestion;

        std::vector<std::string> calls;
        std::optional<std::uint32_t> chosenDevice;
        std::size_t tapFrames = 0;
        bool isRunning = false;
        bool engineDestroyed = false;

        // Lets a held start finish, unless the engine was stopped first.
        void finishStart()
        {
            if (pendingStart) pendingStart->resolve();
        }
        [[nodiscard]] bool isStartPending() const { return pendingStart && !pendingStart->isSettled(); }

        // Ends the recording as an unplugged microphone does: the interruption handler runs on
        // the calling thread, as the audio thread would run it. False when none is installed.
        bool interrupt()
        {
            if (!interruptionHandler) return false;
            interruptionHandler();
            return true;
        }

        // Runs the tap with `block`; false when no tap is installed.
        bool deliver(std::shared_ptr<const platform::PcmBlock> block)
        {
            const std::lock_guard lock(tapMutex);
            if (!tap) return false;
            tap(std::move(block));
            return true;
        }
        [[nodiscard]] bool hasTap()
        {
            const std::lock_guard lock(tapMutex);
            return static_cast<bool>(tap);
        }

        std::mutex tapMutex;
        TapBlock tap;
        std::optional<async::Promise<void>> pendingStart;
        InterruptionHandler interruptionHandler;
    };

    FakeAudioEngine() = default;
    ~FakeAudioEngine() override { probe_->engineDestroyed = true; }

    [[nodiscard]] const std::shared_ptr<Probe>& probe() const noexcept { return probe_; }

    bool setInputDevice(std::uint32_t objectID) override
    {
        if (probe_->onQuestion) probe_->onQuestion("setInputDevice");
        probe_->calls.push_back("setInputDevice " + std::to_string(objectID));
        if (probe_->acceptsDevice) probe_->chosenDevice = objectID;
        return probe_->acceptsDevice;
    }
    [[nodiscard]] platform::AudioFormat inputFormat() const override
    {
        if (probe_->onQuestion) probe_->onQuestion("inputFormat");
        return probe_->format;
    }
    void installTap(std::size_t frames, const platform::AudioFormat&, TapBlock block) override
    {
        probe_->calls.push_back("installTap " + std::to_string(frames));
        const std::lock_guard lock(probe_->tapMutex);
        probe_->tap = std::move(block);
        probe_->tapFrames = frames;
    }
    void removeTap() override
    {
        probe_->calls.push_back("removeTap");
        const std::lock_guard lock(probe_->tapMutex);
        probe_->tap = nullptr;
    }
    async::Task<void> start() override
    {
        probe_->calls.push_back("start");
        if (probe_->holdsStart) {
            probe_->pendingStart.emplace();
            co_await probe_->pendingStart->value();
        }
        if (probe_->startError) std::rethrow_exception(probe_->startError);
        probe_->isRunning = true;
    }
    void stop() override
    {
        probe_->calls.push_back("stop");
        if (probe_->pendingStart)
            probe_->pendingStart->reject(std::make_exception_ptr(std::system_error(async::cancellationErrorCode())));
        const std::lock_guard lock(probe_->tapMutex);
        probe_->isRunning = false;
    }
    void setInterruptionHandler(InterruptionHandler handler) override
    {
        probe_->interruptionHandler = std::move(handler);
    }

private:
    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
};

} // namespace orvane::testing
