#include "platform/pulse/PulseAudioEngine.h"

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "platform/pulse/PcmBlockAssembler.h"
#include "platform/pulse/PulseSources.h"

#include <pulse/pulseaudio.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

AudioFormat deliveredFormat(const pa_sample_spec& spec)
{
    if (!pa_sample_spec_valid(&spec)) return {};
    return {static_cast<double>(spec.rate), spec.channels, SampleType::float32, true};
}

bool isUsableTapFormat(const AudioFormat& format)
{
    return format.isValid() && format.sampleType == SampleType::float32 && format.isInterleaved &&
           format.channelCount <= PA_CHANNELS_MAX;
}

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(pulseError(error), what);
}

} // namespace

// Everything the engine shares with libpulse's callbacks, which get it as their user data.
// Apart from the connection and the chosen source, it is guarded by the connection's lock.
struct PulseAudioEngine::Recording {
    explicit Recording(std::shared_ptr<PulseConnection> connection_) : connection(std::move(connection_)) {}

    const std::shared_ptr<PulseConnection> connection;
    // The source named by setInputDevice, and the one the format was read from.
    std::optional<std::string> chosenSource;
    std::optional<pulse::Source> source;

    TapBlock tap;
    std::optional<PcmBlockAssembler> assembler;
    PcmBlockAssembler::BlockReceiver deliver = [this](std::shared_ptr<const PcmBlock> block) {
        if (!tap) return;
        try {
            tap(std::move(block));
        } catch (...) {
            // The audio thread has no one to tell; the block is lost, the next one may not be.
        }
    };
    InterruptionHandler interruptionHandler;

    pa_stream* stream = nullptr;
    // Settled when the stream is ready, fails, or is stopped first.
    std::optional<async::Promise<void>> starting;

    std::optional<pulse::Source> resolveSource(const PulseConnection::Lock& lock, PulseConnection::Deadline deadline)
    {
        if (chosenSource) return pulse::sourceNamed(*connection, lock, deadline, *chosenSource);
        return pulse::defaultInputSource(*connection, lock, deadline);
    }

    // On the audio thread: everything the stream holds, to the assembler.
    void readAvailable()
    {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY) return;
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            if (assembler) {
                if (data)
                    assembler->append(std::span(static_cast<const std::byte*>(data), bytes), deliver);
                else
                    assembler->appendSilence(bytes, deliver);
            }
            pa_stream_drop(stream);
        }
    }

    void handOverRemainder()
    {
        readAvailable();
        if (assembler) assembler->flush(deliver);
    }

    void streamStateChanged()
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            if (starting) std::exchange(starting, std::nullopt)->resolve();
        } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            pa_context* context = pa_stream_get_context(stream);
            const int error = context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED;
            if (starting) {
                std::exchange(starting, std::nullopt)
                    ->reject(std::make_exception_ptr(
                        std::system_error(pulseError(error), "the sound server did not open the recording")));
            } else {
                if (assembler) assembler->flush(deliver);
                if (interruptionHandler) interruptionHandler();
            }
        }
        connection->signal();
    }

    // Under the lock, off the audio thread's callbacks: the stream is closed and let go.
    void closeStream()
    {
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_CREATING) {
            // The server has not answered yet (a slow or frozen server). Once it does, the
            // recording it opened would stay open as long as the connection: the stream closes
            // itself then, holding its own reference until it has.
            pa_stream_set_state_callback(
                stream, [](pa_stream* abandoned, void*) { closeAbandonedStream(abandoned); }, nullptr);
            stream = nullptr;
            return;
        }
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (state == PA_STREAM_READY) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // On the connection's thread, as the state of a stream given up while it was being made
    // changes: ready, it is disconnected; terminated (or failed), it is let go.
    static void closeAbandonedStream(pa_stream* abandoned)
    {
        switch (pa_stream_get_state(abandoned)) {
        case PA_STREAM_READY:
            pa_stream_disconnect(abandoned);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            pa_stream_set_state_callback(abandoned, nullptr, nullptr);
            pa_stream_unref(abandoned);
            break;
        default:
            break;
        }
    }

    async::Promise<void> openStream()
    {
        const auto lock = connection->lock();
        if (stream) {
            // Started already (or starting).
            if (starting) return *starting;
            const async::Promise<void> running;
            running.resolve();
            return running;
        }
        // Nothing here waits for the server: the source is the one inputFormat read, and the
        // connection that answered that question must still be up.
        if (!source) fail(PA_ERR_NOENTITY, "there is no source to record");
        pa_context* context = connection->connectedContext(lock);
        if (!context) fail(PA_ERR_CONNECTIONREFUSED, "the sound server is not available");

        const AudioFormat format = assembler ? assembler->format() : deliveredFormat(source->sampleSpec);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                                  static_cast<std::uint8_t>(format.channelCount)};
        if (!pa_sample_spec_valid(&spec)) fail(PA_ERR_INVALID, "the source's format cannot be recorded");
        // The source's own channel positions, so that the server does not remix.
        const pa_channel_map* channels = source->channelMap.channels == spec.channels ? &source->channelMap : nullptr;
        pa_stream* opened = pa_stream_new(context, "Dictation", &spec, channels);
        if (!opened) fail(pa_context_errno(context), "the sound server did not make a stream");
        pa_stream_set_state_callback(
            opened, [](pa_stream*, void* self) { static_cast<Recording*>(self)->streamStateChanged(); }, this);
        pa_stream_set_read_callback(
            opened, [](pa_stream*, std::size_t, void* self) { static_cast<Recording*>(self)->readAvailable(); }, this);

        pa_buffer_attr buffering;
        buffering.maxlength = static_cast<std::uint32_t>(-1);
        buffering.tlength = static_cast<std::uint32_t>(-1);
        buffering.prebuf = static_cast<std::uint32_t>(-1);
        buffering.minreq = static_cast<std::uint32_t>(-1);
        buffering.fragsize = static_cast<std::uint32_t>(
            pa_usec_to_bytes(static_cast<pa_usec_t>(std::chrono::microseconds(fragmentDuration).count()), &spec));
        stream = opened;
        starting.emplace();
        const async::Promise<void> started = *starting;
        // Never moved: when the source goes, the server would carry the recording over to its
        // next default source, which may be another microphone or the monitor of the speakers.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(opened, source->name.c_str(), &buffering, flags) < 0) {
            const int error = pa_context_errno(context);
            starting.reset();
            closeStream();
            fail(error, "the sound server did not open the recording");
        }
        return started;
    }
};

PulseAudioEngine::PulseAudioEngine(std::shared_ptr<PulseConnection> connection)
    : recording_(std::make_unique<Recording>(std::move(connection)))
{
    if (!recording_->connection) throw std::invalid_argument("PulseAudioEngine: no connection");
}

PulseAudioEngine::~PulseAudioEngine()
{
    stop();
}

bool PulseAudioEngine::setInputDevice(std::uint32_t objectID)
{
    const auto lock = recording_->connection->lock();
    const auto source = pulse::sourceAt(*recording_->connection, lock, recording_->connection->requestDeadline(), objectID);
    if (!source || source->isMonitor) return false;
    recording_->chosenSource = source->name;
    recording_->source.reset();
    return true;
}

AudioFormat PulseAudioEngine::inputFormat() const
{
    const auto lock = recording_->connection->lock();
    recording_->source = recording_->resolveSource(lock, recording_->connection->requestDeadline());
    return recording_->source ? deliveredFormat(recording_->source->sampleSpec) : AudioFormat{};
}

void PulseAudioEngine::installTap(std::size_t frames, const AudioFormat& format, TapBlock block)
{
    if (frames == 0 || !isUsableTapFormat(format))
        throw std::invalid_argument(
            "PulseAudioEngine: the tap takes interleaved 32-bit floats in blocks of at least 1 frame");
    const auto lock = recording_->connection->lock();
    if (recording_->stream && recording_->assembler && recording_->assembler->format() != format)
        throw std::invalid_argument("PulseAudioEngine: the tap's format differs from the stream's");
    recording_->tap = std::move(block);
    recording_->assembler.emplace(format, frames);
}

void PulseAudioEngine::removeTap()
{
    auto& recording = *recording_;
    const auto lock = recording.connection->lock();
    if (recording.stream && recording.tap)
        recording.connection->runOnLoopThread(lock, [&] { recording.handOverRemainder(); });
    recording.tap = nullptr;
    recording.assembler.reset();
}

async::Task<void> PulseAudioEngine::start()
{
    const async::Promise<void> started = recording_->openStream();
    co_await started.value();
}

void PulseAudioEngine::stop()
{
    auto& recording = *recording_;
    std::optional<async::Promise<void>> starting;
    {
        const auto lock = recording.connection->lock();
        if (recording.stream) {
            recording.connection->runOnLoopThread(lock, [&] { recording.handOverRemainder(); });
            recording.closeStream();
        }
        starting = std::exchange(recording.starting, std::nullopt);
    }
    if (starting) {
        try {
            async::throwCancellation();
        } catch (...) {
            starting->reject(std::current_exception());
        }
    }
}

void PulseAudioEngine::setInterruptionHandler(InterruptionHandler handler)
{
    const auto lock = recording_->connection->lock();
    recording_->interruptionHandler = std::move(handler);
}

} // namespace orvane::platform
