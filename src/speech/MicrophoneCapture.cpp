#include "speech/MicrophoneCapture.h"

#include "async/Promise.h"
#include "speech/AudioLevel.h"
#include "speech/InputAudioDeviceStore.h"
#include "speech/MicrophoneCaptureError.h"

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
    }

    engine_->removeTap();
    // The tap holds the shared state and the stream's sending end, never the capture itself.
    engine_->installTap(tapFrames, format,
                        [shared = shared_, continuation](std::shared_ptr<const platform::PcmBlock> block) {
                            handleBlock(*shared, continuation, std::move(block));
                        });
    co_await engine_->start();

    {
        std::unique_lock lock(shared_->lock);
        shared_->state.isRunning = true;
        if (!shared_->state.stopRequested) co_return AudioStream(continuation);
        // `stop` came while the engine was starting and found nothing running to stop.
        shared_->state.isRunning = false;
        shared_->state.continuation.reset();
    }
    engine_->removeTap();
    engine_->stop();
    continuation.close();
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
    bool wasRunning = false;
    std::optional<async::AsyncChannel<AudioBuffer>> continuation;
    {
        const std::lock_guard lock(shared_->lock);
        shared_->state.stopRequested = true;
        wasRunning = std::exchange(shared_->state.isRunning, false);
        continuation = std::exchange(shared_->state.continuation, std::nullopt);
        shared_->state.audioLevelHandler.reset();
    }
    if (wasRunning) {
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

} // namespace orvane::speech
