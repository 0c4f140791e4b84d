/*
 * Checks the PCM containers: AudioFormat's validity rules and plane layout, PcmBlock's storage of
 * one interleaved plane or one plane per channel, and AudioBuffer as a shared handle to one
 * immutable block. Each type is built from the one before: a format describes a block, and a
 * buffer wraps a block. Blocks keep a frame length that can be moved within a fixed capacity.
 * Malformed input is refused with standard exceptions rather than producing a block.
 */
#include "speech/AudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace orvane::speech {
namespace {

using platform::AudioFormat;
using platform::PcmBlock;
using platform::SampleType;

TEST(AudioFormat, DescribesThePlaneLayout)
{
    // Interleaved stereo puts all samples in one plane, with a stride of 2 because frames
    // alternate left and right samples; float32 takes 4 bytes per sample.
    const AudioFormat stereoInterleaved{48000, 2, SampleType::float32, true};
    EXPECT_EQ(stereoInterleaved.planeCount(), 1u);
    EXPECT_EQ(stereoInterleaved.stride(), 2u);
    EXPECT_EQ(stereoInterleaved.bytesPerSample(), 4u);

    // Planar stereo gives each channel its own plane, so consecutive samples of a channel are
    // adjacent (stride 1); int16 takes 2 bytes.
    const AudioFormat stereoPlanar{48000, 2, SampleType::int16, false};
    EXPECT_EQ(stereoPlanar.planeCount(), 2u);
    EXPECT_EQ(stereoPlanar.stride(), 1u);
    EXPECT_EQ(stereoPlanar.bytesPerSample(), 2u);
}

TEST(AudioFormat, NeedsAPositiveFiniteRateAndAChannel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each of the five formats breaks exactly one rule: a zero, negative, NaN or infinite rate, or
    // no channels. The PcmBlock constructor applies the same check, so no block can carry an
    // invalid format.
    for (const AudioFormat& invalid : {AudioFormat{0, 1}, AudioFormat{-16000, 1}, AudioFormat{nan, 1},
                                       AudioFormat{infinity, 1}, AudioFormat{16000, 0}}) {
        EXPECT_FALSE(invalid.isValid()) << invalid.sampleRate << " Hz, " << invalid.channelCount << " channels";
        EXPECT_THROW(PcmBlock(invalid, 10), std::invalid_argument);
    }
    EXPECT_TRUE((AudioFormat{16000, 1}).isValid());
}

TEST(PcmBlock, KeepsInterleavedFramesInOnePlane)
{
    const std::vector<std::int16_t> samples{1, -1, 2, -2, 3, -3};
    // Six samples over two channels make three frames; a block built from samples has no spare
    // room, so its capacity equals its length.
    const PcmBlock block = PcmBlock::fromInterleaved<std::int16_t>(44100, 2, samples);
    EXPECT_EQ(block.format(), (AudioFormat{44100, 2, SampleType::int16, true}));
    EXPECT_EQ(block.frameLength(), 3u);
    EXPECT_EQ(block.frameCapacity(), 3u);
    const auto plane = block.plane<std::int16_t>(0);
    EXPECT_EQ(std::vector<std::int16_t>(plane.begin(), plane.end()), samples);
    // An interleaved block has plane 0 only, whatever its channel count.
    EXPECT_THROW((void)block.plane<std::int16_t>(1), std::out_of_range);
    EXPECT_THROW((void)block.plane<float>(0), std::invalid_argument) << "the sample type is part of the format";
    // Three samples do not divide evenly into two-channel frames, so the block is refused rather
    // than rounded.
    EXPECT_THROW(PcmBlock::fromInterleaved<std::int16_t>(44100, 2, std::vector<std::int16_t>{1, 2, 3}),
                 std::invalid_argument)
        << "half a frame";
}

TEST(PcmBlock, GivesEachChannelItsOwnPlaneWhenPlanar)
{
    // A block built from a format and a count has that many frames, here 4, as both length and
    // capacity.
    PcmBlock block(AudioFormat{16000, 2, SampleType::float32, false}, 4);
    EXPECT_EQ(block.frameLength(), 4u);
    for (float sample : block.plane<float>(1)) EXPECT_EQ(sample, 0.0f) << "samples start silent";

    auto left = block.plane<float>(0);
    auto right = block.plane<float>(1);
    for (std::size_t i = 0; i < 4; ++i) {
        left[i] = static_cast<float>(i);
        right[i] = -static_cast<float>(i);
    }
    // What a converter does: write into spare room, then keep only what it produced.
    block.setFrameLength(2);
    // Reads go through a const reference; the plane's size there follows the frame length (2), not
    // the capacity (4).
    const auto& view = block;
    ASSERT_EQ(view.plane<float>(1).size(), 2u);
    EXPECT_EQ(view.plane<float>(0)[1], 1.0f);
    EXPECT_EQ(view.plane<float>(1)[1], -1.0f);
    // The length may move anywhere up to the capacity of 4 but not past it.
    EXPECT_THROW(block.setFrameLength(5), std::out_of_range);
    block.setFrameLength(4);
    EXPECT_EQ(view.plane<float>(1)[3], -3.0f) << "shortening the length keeps the samples beyond it";
}

TEST(PcmBlock, RefusesACapacityThatOverflows)
{
    // Four channels times SIZE_MAX / 2 frames cannot be counted in a size_t, so the constructor
    // throws length_error.
    EXPECT_THROW(PcmBlock(AudioFormat{16000, 4, SampleType::float32, true}, std::numeric_limits<std::size_t>::max() / 2),
                 std::length_error);
}

TEST(AudioBuffer, ComparesByTheIdentityOfItsBlock)
{
    const std::vector<float> samples{0.25f, -0.25f};
    const AudioBuffer buffer(PcmBlock::fromInterleaved<float>(16000, 1, samples));
    // Copying shares the block, and equality compares which block is held, not the sample values.
    const AudioBuffer copy = buffer;
    const AudioBuffer sameSamples(PcmBlock::fromInterleaved<float>(16000, 1, samples));

    EXPECT_EQ(copy, buffer) << "a copy is that very buffer";
    EXPECT_EQ(&copy.block(), &buffer.block());
    EXPECT_NE(sameSamples, buffer) << "equal samples in another block are another buffer";
    EXPECT_EQ(buffer.frameLength(), 2u);
    EXPECT_EQ(buffer.format().sampleRate, 16000);
    // A null block pointer is refused, so every AudioBuffer holds a block.
    EXPECT_THROW(AudioBuffer(std::shared_ptr<const PcmBlock>()), std::invalid_argument);
}

} // namespace
} // namespace orvane::speech
