#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace orvane::base {

// How much speech a stretch of audio held, as the segmenter heard it.
struct SpeechMeasure {
    // The frames that counted as speech, together.
    std::chrono::milliseconds voiced{0};
    // The RMS level of the loudest of them, in dBFS; minus infinity without any.
    double loudestLevel = -std::numeric_limits<double>::infinity();

    [[nodiscard]] bool hasSpeech() const noexcept { return voiced.count() > 0; }
    friend bool operator==(const SpeechMeasure&, const SpeechMeasure&) = default;
};

// A stretch of audio that holds speech, in the segmenter's input format.
struct SpeechSegment {
    std::vector<std::int16_t> samples;
    SpeechMeasure speech;
};

// Cuts a stream of mono 16-bit audio into segments of speech at the pauses between them, by the
// energy of short frames, with hysteresis: speech begins only where frames are loud
// (speechOnsetLevel) for onsetLength, so that a click or a knock starts nothing, and goes on for as
// long as they stay above a lower level (speechHoldLevel), so that the quiet end of a word does
// not cut it. A pause of pauseLength below that level ends a segment; the segment keeps the pause
// and leadIn of the audio before its onset, so that neither the first consonant nor the last
// breath is lost. Audio before an onset that is further back is silence, and is dropped.
//
// With Cutting::atEndOnly nothing is cut and nothing is dropped: the one segment is all of the
// audio, given at the end when it holds speech. Fixed thresholds, rather than levels that follow
// the background: a microphone's noise floor lies far below speechHoldLevel, and a room loud enough
// to stay above it only makes segments end at longestSegment instead of at the pauses.
//
// Single-threaded.
class VoiceActivitySegmenter {
public:
    enum class Cutting {
        atPauses,
        atEndOnly,
    };

    // The length of the frames whose energy is measured.
    static constexpr std::chrono::milliseconds frameLength{20};
    // Frames at least this loud (RMS, dBFS) begin speech; ordinary speech into a microphone is
    // between -30 and -10 dBFS, a quiet room below -55.
    static constexpr double speechOnsetLevel = -40.0;
    // Once speech has begun, frames at least this loud continue it.
    static constexpr double speechHoldLevel = -48.0;
    // Loud frames one after another for this long begin speech.
    static constexpr std::chrono::milliseconds onsetLength{60};
    // Quiet this long ends a segment.
    static constexpr std::chrono::milliseconds pauseLength{500};
    // Kept of the audio before an onset.
    static constexpr std::chrono::milliseconds leadIn{200};
    // A segment that reaches this length is cut there, however the speech goes on: the servers'
    // models take 30 s at most, and a long monologue still comes in pieces.
    static constexpr std::chrono::seconds longestSegment{25};

    // Throws std::invalid_argument for a rate too low for one sample a frame.
    explicit VoiceActivitySegmenter(double sampleRate, Cutting cutting = Cutting::atPauses);

    // Takes the next samples of the stream; gives the segments that ended in them, in order.
    [[nodiscard]] std::vector<SpeechSegment> push(std::span<const std::int16_t> samples);

    // The end of the stream: the segment that was under way, if it holds speech. The segmenter
    // then begins a stream anew.
    [[nodiscard]] std::optional<SpeechSegment> finish();

    // The RMS level of `samples` in dBFS; minus infinity for none or all zero.
    [[nodiscard]] static double levelOf(std::span<const std::int16_t> samples) noexcept;

private:
    void take(std::span<const std::int16_t> frame, std::vector<SpeechSegment>& ended);
    void begin();
    [[nodiscard]] SpeechSegment cut();
    [[nodiscard]] std::chrono::milliseconds durationOf(std::size_t samples) const noexcept;

    const double sampleRate_;
    const Cutting cutting_;
    const std::size_t frameSamples_;
    // Samples that do not yet fill a frame.
    std::vector<std::int16_t> partial_;
    // Before an onset: the most recent audio, up to leadIn and onsetLength of it.
    std::vector<std::int16_t> before_;
    std::size_t onsetSamples_ = 0;
    double onsetLoudest_ = -std::numeric_limits<double>::infinity();
    // Since the onset (with atEndOnly: since the start).
    bool speaking_ = false;
    std::vector<std::int16_t> segment_;
    std::size_t voicedSamples_ = 0;
    double loudest_ = -std::numeric_limits<double>::infinity();
    std::size_t quietSamples_ = 0;
};

} // namespace orvane::base
