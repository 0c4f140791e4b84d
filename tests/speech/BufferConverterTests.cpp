/*
 * Exercises BufferConverter, which turns AudioBuffers into a target AudioFormat. When the formats
 * already match it returns the buffer itself. Otherwise it mixes or spreads channels, changes
 * sample type and layout, and resamples, keeping its filter state between calls so that
 * consecutive blocks join without a seam. drain() then returns whatever the filter still holds.
 * Failures are thrown as std::system_error carrying ConversionError codes. The helpers build float
 * buffers, gather the first plane of each output, and catch the error code of a failing call.
 */
#include "Signals.h"
#include "speech/BufferConverter.h"
#include "speech/ConversionError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <system_error>
#include <vector>

namespace orvane::speech {
namespace {

using platform::AudioFormat;
using platform::PcmBlock;
using platform::SampleType;

// Mono float at 16 kHz, the target of most conversions here.
const AudioFormat recogniserFormat{16000, 1, SampleType::float32, true};

AudioBuffer floatBuffer(const std::vector<float>& samples, double rate, std::uint32_t channels)
{
    return AudioBuffer(floatBlock(samples, rate, channels));
}

// The samples of converted buffers, one after the other.
void append(const AudioBuffer& buffer, std::vector<float>& out)
{
    // Every buffer appended here is mono, so plane 0 holds all of its samples.
    const auto plane = buffer.block().plane<float>(0);
    out.insert(out.end(), plane.begin(), plane.end());
}

// Returns the code of a thrown std::system_error, or an empty code when nothing is thrown; any
// other exception propagates and fails the test.
std::error_code conversionError(const std::function<void()>& convert)
{
    try {
        convert();
    } catch (const std::system_error& e) {
        return e.code();
    }
    return {};
}

TEST(BufferConverter, HandsBackABufferThatIsAlreadyInTheFormat)
{
    BufferConverter converter;
    const auto buffer = floatBuffer(sine(512, 16000, 1, 0.5), 16000, 1);
    // Because buffers compare by the block they hold, equality here means the very input buffer
    // came back. No resampler was set up, so there is nothing to drain.
    EXPECT_EQ(converter.convert(buffer, recogniserFormat), buffer);
    EXPECT_EQ(converter.drain(), std::nullopt) << "no converter was made";
}

TEST(BufferConverter, SizesTheOutputByTheRateRatio)
{
    // Capacity rounds the rate ratio up: 2048 × 16000 / 48000 = 682.67 becomes 683, and 2048 ×
    // 16000 / 44100 ≈ 743.04 becomes 744. Zero input frames need no room.
    EXPECT_EQ(BufferConverter::capacity(2048, 48000, 16000), 683u);
    EXPECT_EQ(BufferConverter::capacity(2048, 44100, 16000), 744u);
    EXPECT_EQ(BufferConverter::capacity(0, 48000, 16000), 0u);

    BufferConverter converter;
    for (int block = 0; block < 20; ++block) {
        // The last argument offsets the sine by 2048 × block frames, so the twenty blocks form one
        // continuous tone.
        const auto converted =
            converter.convert(floatBuffer(sine(2048, 48000, 2, 0.5, 440, 2048 * block), 48000, 2), recogniserFormat);
        // The capacity depends only on the input block, so it stays 683 every time. The length may
        // fall short because the resampler can hold frames back for the next call or for drain().
        EXPECT_EQ(converted.block().frameCapacity(), 683u);
        EXPECT_LE(converted.frameLength(), 683u);
        EXPECT_EQ(converted.format(), recogniserFormat);
    }
}

// A sine resampled block by block equals the same sine resampled in one piece, and no frame is
// lost: the blocks join without a seam.
TEST(BufferConverter, ConvertsBlockByBlockAsIfInOnePiece)
{
    const std::size_t frames = 2048 * 24;
    const auto signal = sine(frames, 48000, 2, 0.5, 440);

    BufferConverter whole;
    std::vector<float> expected;
    // The reference is one call over the whole signal plus whatever drain() returns.
    append(whole.convert(floatBuffer(signal, 48000, 2), recogniserFormat), expected);
    if (const auto rest = whole.drain()) append(*rest, expected);

    BufferConverter blockwise;
    std::vector<float> actual;
    for (std::size_t first = 0; first < frames; first += 2048) {
        const std::vector<float> block(signal.begin() + static_cast<std::ptrdiff_t>(first * 2),
                                       signal.begin() + static_cast<std::ptrdiff_t>((first + 2048) * 2));
        append(blockwise.convert(floatBuffer(block, 48000, 2), recogniserFormat), actual);
    }
    if (const auto rest = blockwise.drain()) append(*rest, actual);

    // 24 × 2048 = 49152 frames at 48 kHz become a third as many, 16384, at 16 kHz, within one
    // frame.
    EXPECT_NEAR(static_cast<double>(actual.size()), frames / 3.0, 1.0);
    ASSERT_EQ(actual.size(), expected.size());
    double worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::fabs(double(actual[i]) - expected[i]));
    EXPECT_LT(worst, 1e-4);

    // And it is the sine at the new rate, once the filter has settled.
    const auto reference = sine(actual.size(), 16000, 1, 0.5, 440);
    // The first and last 1000 frames are skipped, where the filter is still filling or emptying;
    // every 97th frame in between is compared.
    for (std::size_t i = 1000; i < actual.size() - 1000; i += 97) EXPECT_NEAR(actual[i], reference[i], 2e-3) << i;
}

TEST(BufferConverter, ConvertsSampleTypesLayoutsAndChannelsAtTheSameRate)
{
    // Planar 16-bit stereo, left at half scale, right at a quarter: mixed down to their mean.
    PcmBlock planar(AudioFormat{16000, 2, SampleType::int16, false}, 4);
    // 16384 is half of 32768 and -8192 is minus a quarter, so the mix to mono is (0.5 - 0.25) / 2
    // = 0.125.
    for (auto& sample : planar.plane<std::int16_t>(0)) sample = 16384;
    for (auto& sample : planar.plane<std::int16_t>(1)) sample = -8192;
    BufferConverter converter;
    const auto mono = converter.convert(AudioBuffer(std::move(planar)), recogniserFormat);
    ASSERT_EQ(mono.frameLength(), 4u);
    for (const float sample : mono.block().plane<float>(0)) EXPECT_FLOAT_EQ(sample, 0.125f);

    // Float mono spread over planar 16-bit stereo, clipped at full scale.
    const AudioFormat stereo16{16000, 2, SampleType::int16, false};
    // Each frame is copied to both channels. 0.5 becomes 16384 and -1.0 becomes -32768, while 1.5
    // is held at 32767.
    const auto spread = converter.convert(floatBuffer({0.5f, -1.0f, 1.5f}, 16000, 1), stereo16);
    ASSERT_EQ(spread.frameLength(), 3u);
    for (const std::size_t channel : {0u, 1u}) {
        const auto plane = spread.block().plane<std::int16_t>(channel);
        EXPECT_EQ(std::vector<std::int16_t>(plane.begin(), plane.end()), (std::vector<std::int16_t>{16384, -32768, 32767}));
    }
}

TEST(BufferConverter, ResamplesTo16BitIntegers)
{
    const AudioFormat int16Mono{16000, 1, SampleType::int16, true};
    BufferConverter converter;
    std::size_t frames = 0;
    // Four blocks of 4800 frames at 48 kHz are 19200 frames, which become 6400 at 16 kHz once
    // drain()'s int16 tail is counted.
    for (int block = 0; block < 4; ++block)
        frames += converter.convert(floatBuffer(sine(4800, 48000, 1, 0.5, 440, 4800 * block), 48000, 1), int16Mono).frameLength();
    const auto rest = converter.drain();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->format(), int16Mono);
    EXPECT_EQ(frames + rest->frameLength(), 6400u);
}

TEST(BufferConverter, ReportsFormatsItCannotConvertBetween)
{
    BufferConverter converter;
    const auto buffer = floatBuffer(sine(64, 48000, 1, 0.5), 48000, 1);
    // A target rate of 0 or a target with no channels fails when the resampler is made.
    EXPECT_EQ(conversionError([&] { (void)converter.convert(buffer, AudioFormat{0, 1}); }),
              std::error_code(ConversionError::failedToCreateConverter));
    EXPECT_EQ(conversionError([&] { (void)converter.convert(buffer, AudioFormat{16000, 0}); }),
              std::error_code(ConversionError::failedToCreateConverter));
    // Upsampling 2^31 frames sixteenfold would ask for 2^35 output frames; this is reported as
    // failedToCreateConversionBuffer instead of returning a size.
    EXPECT_EQ(conversionError([] { (void)BufferConverter::capacity(1u << 31, 1, 16); }),
              std::error_code(ConversionError::failedToCreateConversionBuffer));
}

} // namespace
} // namespace orvane::speech
