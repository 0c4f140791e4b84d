#pragma once

#include "platform/AudioEngine.h"
#include "platform/pulse/PulseConnection.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orvane::platform {

// An audio engine that records one source of the sound server through the shared connection.
//
// The input is the source chosen with `setInputDevice` (a source's index, as PulseAudioDevices
// lists it; monitors cannot be chosen), otherwise the server's default source, or nothing when
// that is a monitor. `inputFormat` reads the source's own rate and channel count and gives them
// as interleaved 32-bit floats; `start` opens a record stream in exactly that format on that
// very source, so the server only converts the sample type, and the stream stays on it: the
// server may not move it to another source.
//
// `setInputDevice` and `inputFormat` wait for the server's answers (the connection's request
// timeout at most). `start` never waits: it asks for the stream and its task is resumed when
// the server has made it ready; without a source read by `inputFormat`, or without a connection
// at that moment, it fails at once.
//
// The tap runs on the connection's thread, the audio thread. The server hands the audio over
// in fragments of its own size, with holes where it lost some; the engine joins the fragments,
// fills the holes with silence of their length and cuts the tap's blocks, in capture order.
// Removing the tap and stopping first hand the frames already received to the tap, as a
// shorter block, on the audio thread; then the tap is not called again. When the stream ends
// without `stop` (the server went away, or the source is gone), the engine hands over the
// frames it has and calls the interruption handler. A stream
// given up before the server made it ready is closed as soon as the server answers, so that the
// source is not kept open for a recording nobody reads.
//
// `stop` and `removeTap` may be called from any thread but the connection's own; the other
// members from the caller's threads, one at a time, as the port says.
class PulseAudioEngine final : public AudioEngine {
public:
    // The stream asks for fragments this long: what a stop can lose at most is what the server
    // holds back, about one fragment.
    static constexpr std::chrono::milliseconds fragmentDuration{10};

    // Throws std::invalid_argument without a connection.
    explicit PulseAudioEngine(std::shared_ptr<PulseConnection> connection);
    // Stops.
    ~PulseAudioEngine() override;
    PulseAudioEngine(const PulseAudioEngine&) = delete;
    PulseAudioEngine& operator=(const PulseAudioEngine&) = delete;

    // False for an index that is no source (any more), or a monitor.
    bool setInputDevice(std::uint32_t objectID) override;
    // Rate 0 and no channels when there is no source to record, or the server does not answer.
    [[nodiscard]] AudioFormat inputFormat() const override;
    // Throws std::invalid_argument for a block size of 0, a format that is not valid
    // interleaved 32-bit float, or (while recording) a format other than the stream's.
    void installTap(std::size_t frames, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    // Fails with a std::system_error of pulseErrorCategory() when there is no source (or
    // `inputFormat` was not asked) or no connection, or the server refuses the stream; with the
    // cancellation error when `stop` came first.
    async::Task<void> start() override;
    void stop() override;
    void setInterruptionHandler(InterruptionHandler handler) override;

private:
    struct Recording;

    const std::unique_ptr<Recording> recording_;
};

} // namespace orvane::platform
