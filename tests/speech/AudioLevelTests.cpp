/*
 * Pins down audioLevel, which turns a PCM block's loudness into a meter value from 0 to 1. It
 * takes the RMS over all samples of all channels in dBFS, adds 45 and divides by 33, and holds the
 * result at 1 above full scale. Very quiet blocks, blocks with no frames, integer blocks and
 * blocks with a non-finite sample read as 0.
 */
#include "Signals.h"
#include "speech/AudioLevel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orvane::speech {
namespace {

using platform::AudioFormat;
using platform::PcmBlock;
using platform::SampleType;

TEST(AudioLevel, MapsTheRmsInDecibelsOntoTheMeter)
{
    struct Case {
        std::string name;
        double amplitude;
        float expected;
        float tolerance;
    };
    // Traced through the mapping: -20 dBFS gives (-20 + 45) / 33 = 25/33; -12 dBFS gives 33/33 =
    // 1, and the full-scale sine at about -3 dBFS stays at 1. -42 dBFS gives 3/33, while -43 dBFS
    // would give 2/33 yet reads 0, so the meter drops to silence somewhere between the two.
    const Case cases[] = {
        {"silence", 0, 0, 0},
        {"full-scale sine (about -3 dBFS)", 1, 1, 0},
        {"-12 dBFS is already full scale", sineAmplitudeAt(-12), 1, 1e-4f},
        {"-20 dBFS", sineAmplitudeAt(-20), 25.0f / 33, 1e-4f},
        {"-42 dBFS is just audible", sineAmplitudeAt(-42), 3.0f / 33, 1e-4f},
        {"-43 dBFS reads as silence", sineAmplitudeAt(-43), 0, 0},
    };
    for (const auto& c : cases) {
        // 2048 frames hold a whole number of periods of 375 Hz at 48 kHz, so the RMS is exact.
        const auto block = floatBlock(sine(2048, 48000, 2, c.amplitude, 375), 48000, 2);
        EXPECT_NEAR(audioLevel(*block), c.expected, c.tolerance) << c.name;
    }
}

TEST(AudioLevel, AveragesTheChannelsWhateverTheirLayout)
{
    // Left at full scale, right silent: half the mean square, so -3 dB below the full sine.
    PcmBlock planar(AudioFormat{48000, 2, SampleType::float32, false}, 2048);
    const auto left = sine(2048, 48000, 1, sineAmplitudeAt(-20), 375);
    std::copy(left.begin(), left.end(), planar.plane<float>(0).begin());

    std::vector<float> interleaved(4096);
    for (std::size_t frame = 0; frame < 2048; ++frame) interleaved[2 * frame] = left[frame];
    const auto same = floatBlock(interleaved, 48000, 2);

    // The left channel alone has an RMS of -20 dBFS. Averaging it with the silent right channel
    // halves the mean square, giving an RMS of 0.1 / sqrt(2), or about -23.01 dBFS. That maps to
    // (-23.01 + 45) / 33, about 0.666, for both layouts.
    const float expected = static_cast<float>((20 * std::log10(std::pow(10.0, -20.0 / 20) / std::sqrt(2.0)) + 45) / 33);
    EXPECT_NEAR(audioLevel(planar), expected, 1e-4f);
    EXPECT_NEAR(audioLevel(*same), expected, 1e-4f);
}

TEST(AudioLevel, IsZeroWithoutFramesOrFloatSamples)
{
    PcmBlock empty(AudioFormat{48000, 1, SampleType::float32, true}, 16);
    empty.setFrameLength(0);
    EXPECT_EQ(audioLevel(empty), 0);

    const std::vector<std::int16_t> loud(2048, 30000);
    // Samples of 30000 out of 32767 are loud, but int16 blocks are not measured and read as 0.
    EXPECT_EQ(audioLevel(PcmBlock::fromInterleaved<std::int16_t>(48000, 1, loud)), 0);

    // A single NaN would poison the mean square, so the result is 0 rather than NaN.
    const std::vector<float> broken{std::numeric_limits<float>::quiet_NaN(), 0.5f};
    EXPECT_EQ(audioLevel(PcmBlock::fromInterleaved<float>(48000, 1, broken)), 0);
}

} // namespace
} // namespace orvane::speech
