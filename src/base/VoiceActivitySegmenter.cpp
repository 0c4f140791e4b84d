/*
 * Feeds the stream frame by frame through a state machine. push keeps samples short of a frame in
 * partial_ between calls, take measures each frame and tracks onset, speech and pause, begin
 * enters speech, and cut hands out the collected segment and resets its measures. finish measures
 * a short last frame, gives the segment under way and resets all per-stream state.
 */
#include "base/VoiceActivitySegmenter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvane::base {

namespace {

std::size_t samplesIn(std::chrono::milliseconds duration, double sampleRate) noexcept
{
    // Rounds to the nearest sample: 20 ms at 44100 Hz is 882 samples.
    return static_cast<std::size_t>(std::llround(sampleRate * static_cast<double>(duration.count()) / 1000.0));
}

void append(std::vector<std::int16_t>& to, std::span<const std::int16_t> samples)
{
    to.insert(to.end(), samples.begin(), samples.end());
}

} // namespace

VoiceActivitySegmenter::VoiceActivitySegmenter(double sampleRate, Cutting cutting)
    : sampleRate_(sampleRate), cutting_(cutting), frameSamples_(samplesIn(frameLength, sampleRate))
{
    // Below 25 Hz a 20 ms frame rounds to zero samples and push could never advance; the negated
    // test also rejects a NaN rate.
    if (!(sampleRate > 0) || frameSamples_ == 0)
        throw std::invalid_argument("VoiceActivitySegmenter: a sample rate too low for its frames");
}

double VoiceActivitySegmenter::levelOf(std::span<const std::int16_t> samples) noexcept
{
    double sum = 0;
    for (const std::int16_t sample : samples) sum += static_cast<double>(sample) * static_cast<double>(sample);
    if (sum == 0) return -std::numeric_limits<double>::infinity();
    // An RMS amplitude of 328 gives about -40 dBFS, since 328/32768 is about 0.01.
    return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0);
}

std::vector<SpeechSegment> VoiceActivitySegmenter::push(std::span<const std::int16_t> samples)
{
    std::vector<SpeechSegment> ended;
    if (!partial_.empty()) {
        // Tops up the leftover first; if these samples still cannot fill a frame, nothing is
        // measured yet.
        const std::size_t missing = std::min(frameSamples_ - partial_.size(), samples.size());
        append(partial_, samples.first(missing));
        samples = samples.subspan(missing);
        if (partial_.size() < frameSamples_) return ended;
        take(partial_, ended);
        partial_.clear();
    }
    while (samples.size() >= frameSamples_) {
        take(samples.first(frameSamples_), ended);
        samples = samples.subspan(frameSamples_);
    }
    append(partial_, samples);
    return ended;
}

std::optional<SpeechSegment> VoiceActivitySegmenter::finish()
{
    std::vector<SpeechSegment> ended;
    if (!partial_.empty()) take(partial_, ended);
    // A frame that completes a pause ends the segment here as well.
    std::optional<SpeechSegment> last;
    if (!ended.empty()) last = std::move(ended.back());
    // A segment ended in take has already reset voicedSamples_, so at most one of these two
    // assignments applies. Without voiced frames the result is nullopt, even with atEndOnly.
    if (voicedSamples_ > 0) last = cut();
    partial_.clear();
    before_.clear();
    segment_.clear();
    onsetSamples_ = 0;
    onsetLoudest_ = -std::numeric_limits<double>::infinity();
    speaking_ = false;
    quietSamples_ = 0;
    return last;
}

void VoiceActivitySegmenter::take(std::span<const std::int16_t> frame, std::vector<SpeechSegment>& ended)
{
    const double level = levelOf(frame);
    const bool cutsAtPauses = cutting_ == Cutting::atPauses;
    // With atEndOnly every frame joins segment_; with atPauses only frames after the onset do, and
    // earlier ones wait in before_.
    if (!cutsAtPauses || speaking_) append(segment_, frame);

    if (!speaking_) {
        if (cutsAtPauses) {
            append(before_, frame);
            // At 16000 Hz this keeps 4160 samples (260 ms): the lead-in plus the onset frames.
            const std::size_t kept = samplesIn(leadIn + onsetLength, sampleRate_);
            if (before_.size() > kept)
                before_.erase(before_.begin(), before_.begin() + static_cast<std::ptrdiff_t>(before_.size() - kept));
        }
        if (level >= speechOnsetLevel) {
            onsetSamples_ += frame.size();
            onsetLoudest_ = std::max(onsetLoudest_, level);
        } else {
            // One quieter frame breaks the run, so onsetLength needs three loud 20 ms frames in a
            // row.
            onsetSamples_ = 0;
            onsetLoudest_ = -std::numeric_limits<double>::infinity();
        }
        if (onsetSamples_ >= samplesIn(onsetLength, sampleRate_)) begin();
        return;
    }

    if (level >= speechHoldLevel) {
        voicedSamples_ += frame.size();
        loudest_ = std::max(loudest_, level);
        quietSamples_ = 0;
    } else {
        quietSamples_ += frame.size();
    }
    // With atEndOnly speaking_ just drops, so a later onset resumes the same segment and its
    // voiced time keeps adding up.
    if (quietSamples_ >= samplesIn(pauseLength, sampleRate_)) {
        speaking_ = false;
        if (cutsAtPauses) ended.push_back(cut());
    } else if (cutsAtPauses && segment_.size() >= samplesIn(longestSegment, sampleRate_)) {
        ended.push_back(cut());
    }
}

void VoiceActivitySegmenter::begin()
{
    speaking_ = true;
    voicedSamples_ += onsetSamples_;
    loudest_ = std::max(loudest_, onsetLoudest_);
    onsetSamples_ = 0;
    onsetLoudest_ = -std::numeric_limits<double>::infinity();
    quietSamples_ = 0;
    if (cutting_ == Cutting::atPauses) {
        // before_ already holds the onset frames, including the one that triggered begin, which
        // take did not append to segment_.
        segment_ = std::move(before_);
        before_.clear();
    }
}

SpeechSegment VoiceActivitySegmenter::cut()
{
    // voiced counts only the loud frames, not the kept pause or lead-in, so it is shorter than the
    // samples.
    SpeechSegment segment{std::move(segment_), {durationOf(voicedSamples_), loudest_}};
    segment_.clear();
    voicedSamples_ = 0;
    loudest_ = -std::numeric_limits<double>::infinity();
    quietSamples_ = 0;
    return segment;
}

std::chrono::milliseconds VoiceActivitySegmenter::durationOf(std::size_t samples) const noexcept
{
    return std::chrono::milliseconds(std::llround(static_cast<double>(samples) * 1000.0 / sampleRate_));
}

} // namespace orvane::base
