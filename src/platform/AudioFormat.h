#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::platform {

// How one sample is stored.
enum class SampleType {
    float32, // 32-bit IEEE float, nominally -1 to 1
    int16,   // 16-bit signed integer
};

// The format of a block of PCM audio: what the samples mean and how they are laid out.
//
// Interleaved audio keeps every channel in one plane, frame after frame (L R L R ...); planar
// audio keeps one plane per channel. Capture devices usually deliver interleaved audio, the
// recogniser and the converter accept either.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    SampleType sampleType = SampleType::float32;
    bool isInterleaved = true;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;

    // A positive, finite sample rate and at least one channel.
    [[nodiscard]] bool isValid() const noexcept;
    [[nodiscard]] std::size_t bytesPerSample() const noexcept;
    // 1 for interleaved audio, one per channel otherwise.
    [[nodiscard]] std::size_t planeCount() const noexcept;
    // Samples from one frame to the next within a plane: the channel count for interleaved
    // audio, 1 otherwise.
    [[nodiscard]] std::size_t stride() const noexcept;
};

} // namespace orvane::platform
