#pragma once

#include "platform/AudioFormat.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

namespace orvane::platform {

template <typename T>
concept PcmSample = std::same_as<T, float> || std::same_as<T, std::int16_t>;

template <PcmSample T>
inline constexpr SampleType sampleTypeOf = std::same_as<T, float> ? SampleType::float32 : SampleType::int16;

// One block of PCM audio that carries its own format: room for `frameCapacity` frames, of which
// the first `frameLength` are valid. Samples start at zero.
//
// Each plane is a contiguous run of samples; a frame of plane p begins at sample
// `frame * format().stride()`. The converter writes into a block with spare capacity and then
// shortens `frameLength` to what it produced.
class PcmBlock {
public:
    // Throws std::invalid_argument when the format is not valid, std::length_error when the
    // capacity cannot be allocated as one run of samples.
    PcmBlock(const AudioFormat& format, std::size_t frameCapacity);

    // A block in `sampleRate` with `channelCount` interleaved channels holding a copy of
    // `samples` (frame after frame). Throws std::invalid_argument when the sample count is not a
    // multiple of the channel count, or the format is not valid.
    template <PcmSample T>
    static PcmBlock fromInterleaved(double sampleRate, std::uint32_t channelCount, std::span<const T> samples);

    [[nodiscard]] const AudioFormat& format() const noexcept { return format_; }
    [[nodiscard]] std::size_t frameCapacity() const noexcept { return frameCapacity_; }
    [[nodiscard]] std::size_t frameLength() const noexcept { return frameLength_; }
    // Throws std::out_of_range when `frames` exceeds the capacity.
    void setFrameLength(std::size_t frames);

    // The valid samples of plane `index` (frameLength() * stride() of them). T must be the
    // format's sample type (std::invalid_argument otherwise) and `index` below planeCount()
    // (std::out_of_range otherwise).
    template <PcmSample T>
    [[nodiscard]] std::span<T> plane(std::size_t index);
    template <PcmSample T>
    [[nodiscard]] std::span<const T> plane(std::size_t index) const;

private:
    void checkPlaneAccess(SampleType requested, std::size_t index) const;
    [[nodiscard]] std::size_t planeOffset(std::size_t index) const noexcept
    {
        return index * frameCapacity_ * format_.stride();
    }

    AudioFormat format_;
    std::size_t frameCapacity_;
    std::size_t frameLength_;
    std::variant<std::vector<float>, std::vector<std::int16_t>> samples_;
};

template <PcmSample T>
PcmBlock PcmBlock::fromInterleaved(double sampleRate, std::uint32_t channelCount, std::span<const T> samples)
{
    const AudioFormat format{sampleRate, channelCount, sampleTypeOf<T>, true};
    if (channelCount == 0 || samples.size() % channelCount != 0)
        throw std::invalid_argument("PcmBlock: the sample count is not a whole number of frames");
    PcmBlock block(format, samples.size() / channelCount);
    std::get<std::vector<T>>(block.samples_).assign(samples.begin(), samples.end());
    return block;
}

template <PcmSample T>
std::span<T> PcmBlock::plane(std::size_t index)
{
    checkPlaneAccess(sampleTypeOf<T>, index);
    return std::span<T>(std::get<std::vector<T>>(samples_)).subspan(planeOffset(index), frameLength_ * format_.stride());
}

template <PcmSample T>
std::span<const T> PcmBlock::plane(std::size_t index) const
{
    checkPlaneAccess(sampleTypeOf<T>, index);
    return std::span<const T>(std::get<std::vector<T>>(samples_))
        .subspan(planeOffset(index), frameLength_ * format_.stride());
}

} // namespace orvane::platform
