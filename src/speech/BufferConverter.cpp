#include "speech/BufferConverter.h"

#include "speech/ConversionError.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::speech {

namespace {

using platform::AudioFormat;
using platform::PcmBlock;
using platform::SampleType;

[[noreturn]] void fail(ConversionError error, const std::string& reason = {})
{
    throw std::system_error(error, reason);
}

template <platform::PcmSample T>
float toFloat(T sample) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return sample;
    else
        return static_cast<float>(sample) / 32768.0f;
}

template <platform::PcmSample T>
T fromFloat(float sample) noexcept
{
    if constexpr (std::is_same_v<T, float>) {
        return sample;
    } else {
        const float scaled = std::nearbyint(sample * 32768.0f);
        return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

// The frames of `block` as interleaved floats with `channels` channels, appended to `out`. A
// channel count that shrinks averages the input channels that fold onto each output channel
// (all of them for mono); one that grows repeats the input channels.
template <platform::PcmSample T>
void appendMixed(const PcmBlock& block, std::uint32_t channels, std::vector<float>& out)
{
    const AudioFormat& format = block.format();
    const std::size_t frames = block.frameLength();
    const std::uint32_t inputChannels = format.channelCount;
    const auto sample = [&](std::size_t frame, std::uint32_t channel) {
        return format.isInterleaved ? toFloat(block.plane<T>(0)[frame * inputChannels + channel])
                                    : toFloat(block.plane<T>(channel)[frame]);
    };
    const std::size_t start = out.size();
    out.resize(start + frames * channels);
    float* write = out.data() + start;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            if (inputChannels <= channels) {
                *write++ = sample(frame, channel % inputChannels);
                continue;
            }
            float sum = 0;
            std::uint32_t count = 0;
            for (std::uint32_t from = channel; from < inputChannels; from += channels, ++count) sum += sample(frame, from);
            *write++ = sum / static_cast<float>(count);
        }
    }
}

void appendMixed(const PcmBlock& block, std::uint32_t channels, std::vector<float>& out)
{
    if (block.format().sampleType == SampleType::float32)
        appendMixed<float>(block, channels, out);
    else
        appendMixed<std::int16_t>(block, channels, out);
}

// `frames` interleaved frames of `samples` written into `block` in the block's format.
template <platform::PcmSample T>
void writeFrames(const float* samples, std::size_t frames, PcmBlock& block)
{
    const std::uint32_t channels = block.format().channelCount;
    if (block.format().isInterleaved) {
        auto plane = block.plane<T>(0);
        for (std::size_t i = 0; i < frames * channels; ++i) plane[i] = fromFloat<T>(samples[i]);
        return;
    }
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        auto plane = block.plane<T>(channel);
        for (std::size_t frame = 0; frame < frames; ++frame) plane[frame] = fromFloat<T>(samples[frame * channels + channel]);
    }
}

PcmBlock makeBlock(const AudioFormat& format, std::size_t frames)
{
    try {
        return PcmBlock(format, frames);
    } catch (const std::bad_alloc&) {
        fail(ConversionError::failedToCreateConversionBuffer);
    } catch (const std::length_error&) {
        fail(ConversionError::failedToCreateConversionBuffer);
    }
}

} // namespace

// One input and one output format, the resampler between them (none when the rates are equal)
// and the converted frames not yet handed out, interleaved in the output's channel count.
class BufferConverter::Converter {
public:
    Converter(const AudioFormat& input, const AudioFormat& output) : input_(input), output_(output)
    {
        if (!input.isValid() || !output.isValid()) fail(ConversionError::failedToCreateConverter, "invalid format");
        if (input.sampleRate == output.sampleRate) return;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(input.sampleRate, output.sampleRate, output.channelCount, &error, &io, nullptr, nullptr);
        if (error || !soxr_) fail(ConversionError::failedToCreateConverter, soxr_strerror(error));
    }
    ~Converter()
    {
        if (soxr_) soxr_delete(soxr_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] const AudioFormat& input() const noexcept { return input_; }
    [[nodiscard]] const AudioFormat& output() const noexcept { return output_; }

    // Feeds one block; what comes out joins the pending frames.
    void feed(const PcmBlock& block)
    {
        if (!soxr_) {
            appendMixed(block, output_.channelCount, pending_);
            return;
        }
        mixed_.clear();
        appendMixed(block, output_.channelCount, mixed_);
        const std::size_t frames = block.frameLength();
        std::size_t consumed = 0;
        while (consumed < frames) {
            const std::size_t left = frames - consumed;
            std::size_t used = 0;
            const std::size_t produced = process(mixed_.data() + consumed * output_.channelCount, left, &used);
            consumed += used;
            if (used == 0 && produced == 0) fail(ConversionError::conversionFailed, "the resampler took no input");
        }
    }

    // Tells the resampler that the input has ended and collects everything it still holds.
    void flush()
    {
        if (!soxr_) return;
        while (process(nullptr, 0, nullptr) > 0) {
        }
    }

    // Moves up to `limit` pending frames into a new block of capacity `capacity`.
    [[nodiscard]] PcmBlock take(std::size_t capacity, std::size_t limit)
    {
        PcmBlock block = makeBlock(output_, capacity);
        const std::size_t channels = output_.channelCount;
        const std::size_t frames = std::min(limit, pending_.size() / channels);
        if (output_.sampleType == SampleType::float32)
            writeFrames<float>(pending_.data(), frames, block);
        else
            writeFrames<std::int16_t>(pending_.data(), frames, block);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        block.setFrameLength(frames);
        return block;
    }

    [[nodiscard]] std::size_t pendingFrames() const noexcept { return pending_.size() / output_.channelCount; }

    // Continues with the pending frames of `previous`, which had the same output format.
    void adoptPending(Converter& previous) { pending_ = std::move(previous.pending_); }

private:
    // One call of the resampler: `frames` frames of `input` (nullptr: the end of the input).
    // Returns the frames produced, which join the pending ones.
    std::size_t process(const float* input, std::size_t frames, std::size_t* used)
    {
        const std::size_t channels = output_.channelCount;
        const double ratio = output_.sampleRate / input_.sampleRate;
        const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 1024;
        const std::size_t start = pending_.size();
        pending_.resize(start + room * channels);
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(soxr_, input, frames, used, pending_.data() + start, room, &produced);
        pending_.resize(start + produced * channels);
        if (error) fail(ConversionError::conversionFailed, soxr_strerror(error));
        return produced;
    }

    AudioFormat input_;
    AudioFormat output_;
    soxr_t soxr_ = nullptr;
    std::vector<float> mixed_;
    std::vector<float> pending_;
};

BufferConverter::BufferConverter() = default;
BufferConverter::~BufferConverter() = default;

AudioBuffer BufferConverter::convert(const AudioBuffer& buffer, const platform::AudioFormat& format)
{
    if (buffer.format() == format) return buffer;
    if (!buffer.format().isValid() || !format.isValid()) fail(ConversionError::failedToCreateConverter, "invalid format");
    const std::uint32_t frames = capacity(buffer.frameLength(), buffer.format().sampleRate, format.sampleRate);

    if (!converter_ || converter_->input() != buffer.format() || converter_->output() != format) {
        auto next = std::make_unique<Converter>(buffer.format(), format);
        // A new input format on the same output: what the old resampler holds still belongs to
        // the audio.
        if (converter_ && converter_->output() == format) {
            converter_->flush();
            next->adoptPending(*converter_);
        }
        converter_ = std::move(next);
    }

    converter_->feed(buffer.block());
    return AudioBuffer(converter_->take(frames, frames));
}

std::optional<AudioBuffer> BufferConverter::drain()
{
    if (!converter_) return std::nullopt;
    converter_->flush();
    const std::size_t frames = converter_->pendingFrames();
    std::optional<AudioBuffer> rest;
    if (frames > 0) rest.emplace(converter_->take(frames, frames));
    converter_.reset();
    return rest;
}

std::uint32_t BufferConverter::capacity(std::size_t frames, double inputRate, double outputRate)
{
    const double exact = std::ceil(static_cast<double>(frames) * outputRate / inputRate);
    if (!(exact >= 0) || exact > std::numeric_limits<std::uint32_t>::max())
        fail(ConversionError::failedToCreateConversionBuffer);
    return static_cast<std::uint32_t>(exact);
}

} // namespace orvane::speech
