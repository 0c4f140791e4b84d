#pragma once

#include "platform/PcmBlock.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

namespace orvane::speech {

// `frames` frames of a sine of `hertz` at `sampleRate` with peak `amplitude`, starting at frame
// `first`, the same in every channel (interleaved).
inline std::vector<float> sine(std::size_t frames, double sampleRate, std::uint32_t channels, double amplitude,
                               double hertz = 440, std::size_t first = 0)
{
    std::vector<float> samples;
    samples.reserve(frames * channels);
    for (std::size_t frame = first; frame < first + frames; ++frame) {
        const auto value = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(frame) / sampleRate));
        for (std::uint32_t channel = 0; channel < channels; ++channel) samples.push_back(value);
    }
    return samples;
}

inline std::shared_ptr<const platform::PcmBlock> floatBlock(const std::vector<float>& samples, double sampleRate,
                                                            std::uint32_t channels)
{
    return std::make_shared<const platform::PcmBlock>(
        platform::PcmBlock::fromInterleaved<float>(sampleRate, channels, std::span(samples)));
}

// The amplitude of a sine whose RMS is `dbfs` decibels below full scale.
inline double sineAmplitudeAt(double dbfs)
{
    return std::sqrt(2.0) * std::pow(10.0, dbfs / 20);
}

} // namespace orvane::speech
