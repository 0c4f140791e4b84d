#include "speech/MicrophoneCapture.h"

#include "async/Background.h"
#include "async/Cancellation.h"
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

MicrophoneCapture::MicrophoneCapture(Collaborators collaborators, const async::Executor& clock,
                                     async::Executor& background)
    : engine_(std::move(collaborators.audioEngine)), devices_(std::move(collaborators.devices)),
      permissions_(std::move(collaborators.permissions)), defaults_(std::move(collaborators.defaults)),
      background_(background), shared_(std::make_shared<Shared>(clock))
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

    // A task of its own, so that a `stop` ends it at once, even while the system has not
    // answered yet; the caller giving up ends it too.
    const async::AsyncChannel<AudioBuffer> continuation;
    const async::TaskContext& context = co_await async::currentContext();
    const async::TaskHandle<AudioStream> starting = async::spawn(
        *context.executor,
        async::withTimeout(
            engineStartTimeLimit,
            [engine = engine_, devices = devices_, defaults = defaults_, shared = shared_, continuation,
             background = &background_] {
                return startEngine(engine, devices, defaults, shared, continuation, *background);
            },
            MicrophoneCaptureError::startTimedOut));
    {
        std::unique_lock lock(shared_->lock);
        if (shared_->state.stopRequested) {
            lock.unlock();
            starting.cancel();
        } else {
            shared_->state.start = starting;
        }
    }
    const async::CancellationRegistration callerGaveUp(context.token, [starting] { starting.cancel(); });

    std::optional<AudioStream> stream;
    std::exception_ptr failure;
    try {
        stream.emplace(co_await starting.result());
    } catch (...) {
        failure = std::current_exception();
    }
    bool captured = false;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.start = {};
        captured = shared_->state.stopRequested && shared_->state.hasCaptured;
    }
    if (failure) {
        // An engine still starting (past the time limit, or when the caller gave up) is stopped,
        // which ends its start.
        abandonStart();
        // A stop after the first block (a file read to its end before its start was reported)
        // ends a capture that began: the stream, ended by the stop, holds what was heard.
        if (captured) co_return AudioStream(continuation);
        std::rethrow_exception(failure);
    }
    co_return std::move(*stream);
}

async::Task<AudioStream> MicrophoneCapture::startEngine(std::shared_ptr<platform::AudioEngine> engine,
                                                        std::shared_ptr<const platform::AudioDevices> devices,
                                                        std::shared_ptr<const platform::UserDefaults> defaults,
                                                        std::shared_ptr<Shared> shared,
                                                        async::AsyncChannel<AudioBuffer> continuation,
                                                        async::Executor& background)
{
    auto preparing = async::runInBackground(
        background, [engine, devices, defaults] { return prepareEngine(*engine, *devices, *defaults); });
    const platform::AudioFormat format = co_await std::move(preparing);
    // Given up meanwhile (the time limit, or the caller): the capture's start has cleaned up
    // already, and nothing may start now.
    if (co_await async::isCancelled()) async::throwCancellation();

    {
        std::unique_lock lock(shared->lock);
        shared->state.continuation = continuation;
        if (shared->state.stopRequested) {
            lock.unlock();
            continuation.close();
            async::throwCancellation();
        }
        shared->state.isStarting = true;
    }

    engine->removeTap();
    // The tap holds the shared state and the stream's sending end, never the capture itself.
    engine->installTap(tapFrames, format, [shared, continuation](std::shared_ptr<const platform::PcmBlock> block) {
        handleBlock(*shared, continuation, std::move(block));
    });
    co_await engine->start();

    // The engine may finish starting just as the start is given up, whose cleanup then found it
    // no longer starting: it is stopped here instead.
    const bool abandoned = co_await async::isCancelled();
    {
        const std::lock_guard lock(shared->lock);
        shared->state.isStarting = false;
        if (!shared->state.stopRequested && !abandoned) {
            shared->state.isRunning = true;
            co_return AudioStream(continuation);
        }
        // `stop` came just as the engine finished starting.
        shared->state.continuation.reset();
    }
    engine->removeTap();
    engine->stop();
    continuation.close();
    async::throwCancellation();
}

platform::AudioFormat MicrophoneCapture::prepareEngine(platform::AudioEngine& engine,
                                                       const platform::AudioDevices& devices,
                                                       const platform::UserDefaults& defaults)
{
    auto descriptions = devices.devices();
    // No list at all is a sound server that does not answer, not a machine without microphones.
    if (!descriptions) fail(MicrophoneCaptureError::startTimedOut);
    const auto inputs = InputAudioDeviceStore::inputDevices(std::move(*descriptions));
    if (inputs.empty()) fail(MicrophoneCaptureError::inputFormatUnavailable);
    // Without a choice, or when the chosen device is not connected, the engine keeps the
    // system's default input.
    if (const auto chosen = defaults.string(InputAudioDeviceStore::selectionDefaultsKey)) {
        for (const auto& device : inputs) {
            if (device.uid != *chosen) continue;
            if (!engine.setInputDevice(device.objectID)) fail(MicrophoneCaptureError::inputFormatUnavailable);
            break;
        }
    }
    const platform::AudioFormat format = engine.inputFormat();
    if (!format.isValid()) fail(MicrophoneCaptureError::inputFormatUnavailable);
    return format;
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
    async::TaskHandle<AudioStream> start;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.stopRequested = true;
        engineActive = std::exchange(shared_->state.isRunning, false) || shared_->state.isStarting;
        continuation = std::exchange(shared_->state.continuation, std::nullopt);
        shared_->state.audioLevelHandler.reset();
        start = std::exchange(shared_->state.start, {});
    }
    // A starting engine is stopped too: its start may be waiting for a sound server that never
    // answers, and only the stop ends that wait.
    if (engineActive) {
        engine_->removeTap();
        engine_->stop();
    }
    if (continuation) continuation->close();
    // A start still waiting for the system's answers ends now, with the cancellation error.
    start.cancel();
}

bool MicrophoneCapture::wasInterrupted() const
{
    const std::lock_guard lock(shared_->lock);
    return shared_->state.wasInterrupted;
}

void MicrophoneCapture::abandonStart()
{
    bool engineStarting = false;
    std::optional<async::AsyncChannel<AudioBuffer>> continuation;
    {
        const std::lock_guard lock(shared_->lock);
        engineStarting = std::exchange(shared_->state.isStarting, false);
        continuation = std::exchange(shared_->state.continuation, std::nullopt);
    }
    // An engine whose start was not called yet is left alone: the background may still be asking
    // it about its input.
    if (engineStarting) {
        engine_->removeTap();
        engine_->stop();
    }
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
