/*
 * Turns a block's samples into a meter level. It takes the mean of the squared samples per
 * channel, averages these over the channels, takes the root, converts to dBFS, then maps that
 * linearly onto 0 to 1.
 */
#include "speech/AudioLevel.h"

#include <cmath>

namespace orvane::speech {

namespace {

// Sum of squares of every `stride`-th sample from `first`, over `frames` frames.
double sumOfSquares(std::span<const float> plane, std::size_t first, std::size_t stride, std::size_t frames) noexcept
{
    double sum = 0;
    for (std::size_t i = 0, at = first; i < frames; ++i, at += stride) {
        const double sample = plane[at];
        sum += sample * sample;
    }
    return sum;
}

} // namespace

float audioLevel(const platform::PcmBlock& block) noexcept
{
    const auto& format = block.format();
    const std::size_t frames = block.frameLength();
    if (frames == 0 || format.sampleType != platform::SampleType::float32) return 0;

    // A format that reports zero channels is read as mono, so the divisions below never divide by
    // zero.
    const std::size_t channels = format.channelCount == 0 ? 1 : format.channelCount;
    double meanSquares = 0;
    for (std::size_t channel = 0; channel < channels; ++channel) {
        // Interleaved audio holds every channel in plane 0, so a channel's samples start at its
        // index and step by the channel count.
        const double sum = format.isInterleaved
                               ? sumOfSquares(block.plane<float>(0), channel, channels, frames)
                               : sumOfSquares(block.plane<float>(channel), 0, 1, frames);
        meanSquares += sum / static_cast<double>(frames);
    }
    const double rms = std::sqrt(meanSquares / static_cast<double>(channels));
    if (!std::isfinite(rms) || rms <= 0) return 0;

    // Example: an RMS of 0.1 is -20 dBFS, which gives (-20 + 45) / 33, about 0.76. Levels below
    // 0.08, about -42.4 dBFS, read as silence.
    const double level = (20 * std::log10(rms) + 45) / 33;
    if (level < 0.08) return 0;
    if (level > 1) return 1;
    return static_cast<float>(level);
}

} // namespace orvane::speech
