#include "speech/MicrophoneCapture.h"

#include "async/Promise.h"
#include "async/Timeout.h"
#include "speech/AudioLevel.h"
#include "speech/InputAudioDeviceStore.h"
#include "speech/MicrophoneCaptureError.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orvane::speech {

namespace {

[[noreturn]] void fail(MicrophoneCaptureError error)
{
    throw std::system_error(error);
}

} // namespace

MicrophoneCapture::MicrophoneCapture(Collaborators collaborators, const async::Executor& clock)
    : engine_(std::move(collaborators.audioEngine)), devices_(std::move(collaborators.devices)),
      permissions_(std::move(collaborators.permissions)), defaults_(std::move(collaborators.defaults)),
      shared_(std::make_shared<Shared>(clock))
{
    if (!engine_ || !devices_ || !permissions_ || !defaults_)
        throw std::invalid_argument("MicrophoneCapture: a collaborator is missing");
    // Like the tap, the handler holds the shared state, not the capture.
    engine_->setInterruptionHandler([shared = shared_] { handleInterruption(*shared); });
}

MicrophoneCapture::~MicrophoneCapture()
{
    stop();
}

async::Task<AudioStream> MicrophoneCapture::start()
{
    if (!co_await microphoneAccessGranted()) fail(MicrophoneCaptureError::permissionDenied);
    routeToChosenDevice();

    const platform::AudioFormat format = engine_->inputFormat();
    if (!format.isValid()) fail(MicrophoneCaptureError::inputFormatUnavailable);

    const async::AsyncChannel<AudioBuffer> continuation;
    {
        std::unique_lock lock(shared_->lock);
        shared_->state.continuation = continuation;
        if (shared_->state.stopRequested) {
            lock.unlock();
            continuation.close();
            async::throwCancellation();
        }
        shared_->state.isStarting = true;
    }

    engine_->removeTap();
    // The tap holds the shared state and the stream's sending end, never the capture itself.
    engine_->installTap(tapFrames, format,
                        [shared = shared_, continuation](std::shared_ptr<const platform::PcmBlock> block) {
                            handleBlock(*shared, continuation, std::move(block));
                        });
    std::exception_ptr failure;
    try {
        // Named, not written inside the co_await: g++ 12 destroys such temporaries twice.
        auto starting = async::withTimeout(
            engineStartTimeLimit, [engine = engine_] { return engine->start(); }, MicrophoneCaptureError::startTimedOut);
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An engine still starting (past the time limit, or when the caller gave up) is stopped,
        // which ends its start.
        abandonStart();
        std::rethrow_exception(failure);
    }

    bool captured = false;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.isStarting = false;
        shared_->state.isRunning = !shared_->state.stopRequested;
        if (shared_->state.isRunning) co_return AudioStream(continuation);
        captured = shared_->state.hasCaptured;
        shared_->state.continuation.reset();
    }
    // `stop` came while the engine was starting; it may have finished starting after the stop.
    engine_->removeTap();
    engine_->stop();
    continuation.close();
    // A stop after the first block (a file read to its end before its start was reported) ends a
    // capture that began: the stream holds what was heard.
    if (captured) co_return AudioStream(continuation);
    async::throwCancellation();
}

void MicrophoneCapture::setAudioLevelHandler(LevelHandler handler)
{
    auto shared = handler ? std::make_shared<const LevelHandler>(std::move(handler)) : nullptr;
    const std::lock_guard lock(shared_->lock);
    shared_->state.audioLevelHandler = std::move(shared);
    shared_->state.lastAudioLevelTime.reset();
}

void MicrophoneCapture::stop()
{
    bool engineActive = false;
    std::optional<async::AsyncChannel<AudioBuffer>> continuation;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.stopRequested = true;
        engineActive = std::exchange(shared_->state.isRunning, false) || shared_->state.isStarting;
        continuation = std::exchange(shared_->state.continuation, std::nullopt);
        shared_->state.audioLevelHandler.reset();
    }
    // A starting engine is stopped too: its start may be waiting for a sound server that never
    // answers, and only the stop ends that wait.
    if (engineActive) {
        engine_->removeTap();
        engine_->stop();
    }
    if (continuation) continuation->close();
}

bool MicrophoneCapture::wasInterrupted() const
{
    const std::lock_guard lock(shared_->lock);
    return shared_->state.wasInterrupted;
}

void MicrophoneCapture::abandonStart()
{
    std::optional<async::AsyncChannel<AudioBuffer>> continuation;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.isStarting = false;
        continuation = std::exchange(shared_->state.continuation, std::nullopt);
    }
    engine_->removeTap();
    engine_->stop();
    if (continuation) continuation->close();
}

async::Task<bool> MicrophoneCapture::microphoneAccessGranted() const
{
    using Status = platform::MicrophoneAuthorizationStatus;
    switch (permissions_->microphoneAuthorizationStatus()) {
    case Status::authorized:
        co_return true;
    case Status::notDetermined: {
        const async::Promise<bool> answer;
        permissions_->requestMicrophoneAccess([answer](bool granted) { answer.resolve(granted); });
        co_return co_await answer.value();
    }
    default:
        // Restricted, denied, or a status this program does not know.
        co_return false;
    }
}

void MicrophoneCapture::routeToChosenDevice()
{
    const auto inputs = InputAudioDeviceStore::inputDevices(*devices_);
    if (inputs.empty()) fail(MicrophoneCaptureError::inputFormatUnavailable);
    // Without a choice, or when the chosen device is not connected, the engine keeps the
    // system's default input.
    const auto chosen = defaults_->string(InputAudioDeviceStore::selectionDefaultsKey);
    if (!chosen) return;
    for (const auto& device : inputs) {
        if (device.uid != *chosen) continue;
        if (!engine_->setInputDevice(device.objectID)) fail(MicrophoneCaptureError::inputFormatUnavailable);
        return;
    }
}

void MicrophoneCapture::handleBlock(Shared& shared, const async::AsyncChannel<AudioBuffer>& continuation,
                                    std::shared_ptr<const platform::PcmBlock> block)
{
    const float level = audioLevel(*block);
    {
        const std::lock_guard lock(shared.lock);
        if (!shared.state.stopRequested) shared.state.hasCaptured = true;
    }
    // After the stream has ended this has no effect.
    continuation.send(AudioBuffer(std::move(block)));

    const async::TimePoint now = shared.clock->now();
    std::shared_ptr<const LevelHandler> handler;
    {
        const std::lock_guard lock(shared.lock);
        auto& last = shared.state.lastAudioLevelTime;
        if (!last || now - *last >= levelInterval) {
            last = now;
            handler = shared.state.audioLevelHandler;
        }
    }
    if (handler) (*handler)(level);
}

void MicrophoneCapture::handleInterruption(Shared& shared)
{
    std::optional<async::AsyncChannel<AudioBuffer>> continuation;
    {
        const std::lock_guard lock(shared.lock);
        if (shared.state.stopRequested) return;
        shared.state.wasInterrupted = true;
        continuation = std::exchange(shared.state.continuation, std::nullopt);
        shared.state.audioLevelHandler.reset();
    }
    if (continuation) continuation->close();
}

} // namespace orvane::speech
