#pragma once

#include "platform/AudioFormat.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace orvane::platform {

// The samples of a sound file (WAV, or any other format libsndfile reads) as interleaved
// 32-bit floats at the file's own rate and channel count.
class WavFile {
public:
    // Throws std::runtime_error with the reason when the file cannot be opened or decoded, or
    // holds no audio.
    [[nodiscard]] static WavFile read(const std::filesystem::path& file);

    WavFile(AudioFormat format, std::vector<float> samples);

    // 32-bit float, interleaved.
    [[nodiscard]] const AudioFormat& format() const noexcept { return format_; }
    [[nodiscard]] std::size_t frameCount() const noexcept { return samples_.size() / format_.channelCount; }
    [[nodiscard]] const std::vector<float>& samples() const noexcept { return samples_; }

private:
    AudioFormat format_;
    std::vector<float> samples_;
};

} // namespace orvane::platform
