#pragma once

#include "platform/AudioFormat.h"
#include "speech/AudioBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane::speech {

// Converts captured blocks, one after the other, into the recogniser's format: sample type
// (32-bit float or 16-bit integer, interleaved or planar), channels (mixed down, or a mono
// input spread over every channel) and sample rate (libsoxr, high quality).
//
// One resampler serves consecutive blocks while the formats stay the same, so its filter state
// carries over from block to block and the blocks join without a seam. Each input block is
// consumed exactly once. The resampler holds samples back (its filter delay) and releases them
// in bursts; a call returns at most the capacity of its block, ceil(frames x output rate /
// input rate), and keeps the rest for the next call; `drain` gives everything still held at the
// end of the audio. Nothing is lost.
//
// One per transcription, used by one task at a time.
class BufferConverter {
public:
    BufferConverter();
    ~BufferConverter();
    BufferConverter(const BufferConverter&) = delete;
    BufferConverter& operator=(const BufferConverter&) = delete;

    // `buffer` in `format`: that very buffer when it already is in `format`, otherwise a new one
    // of capacity ceil(frames x output rate / input rate) holding what the conversion produced
    // so far (fewer frames at the start, while the resampler fills its filter). Throws
    // std::system_error with ConversionError::failedToCreateConverter (formats it cannot convert
    // between), ::failedToCreateConversionBuffer or ::conversionFailed.
    [[nodiscard]] AudioBuffer convert(const AudioBuffer& buffer, const platform::AudioFormat& format);

    // Ends the audio: everything the converter still holds, in the format of the last
    // conversion, or nothing when it holds nothing. The next conversion starts afresh.
    [[nodiscard]] std::optional<AudioBuffer> drain();

    // The output capacity of a conversion of `frames` frames from `inputRate` to `outputRate`.
    // Throws ConversionError::failedToCreateConversionBuffer when it does not fit in 32 bits.
    [[nodiscard]] static std::uint32_t capacity(std::size_t frames, double inputRate, double outputRate);

private:
    class Converter;
    std::unique_ptr<Converter> converter_;
};

} // namespace orvane::speech
