/*
 * Checks that the assembler joins byte fragments of interleaved stereo floats, silent holes
 * included, into blocks of exactly four frames for a receiver, keeps the remainder pending, and
 * hands that remainder out as one short block on flush. The parameterized test feeds numbered
 * samples through feed and collects each block's length and samples through Collected. It compares
 * them with the same stream with the holes' bytes zeroed. Other tests cover an empty flush, the
 * format each block carries, and the constructor's rejection of planar formats, a zero rate and
 * zero-frame blocks.
 */
#include "platform/pulse/PcmBlockAssembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using ::testing::ElementsAreArray;

// Stereo floats in blocks of 4 frames (32 bytes).
const AudioFormat stereo{48000, 2, SampleType::float32, true};
constexpr std::size_t blockFrames = 4;
// Two float32 channels of four bytes each, matching stereo, so one block of blockFrames is 32
// bytes.
constexpr std::size_t frameBytes = 8;

// One call into the assembler: append of `bytes` bytes of the stream, or with isHole an
// appendSilence of that many bytes.
struct Fragment {
    std::size_t bytes;
    bool isHole = false;
};

struct Case {
    std::string name;
    std::vector<Fragment> fragments;

    // The case's name, where a failure (or ctest's list) shows the parameter.
    friend void PrintTo(const Case& shown, std::ostream* out) { *out << shown.name; }
};

// Accumulates across every receiver it hands out, so blocks from append and from flush end up in
// one sequence.
class Collected {
public:
    PcmBlockAssembler::BlockReceiver receiver()
    {
        return [this](std::shared_ptr<const PcmBlock> block) {
            lengths.push_back(block->frameLength());
            // With an interleaved format plane 0 holds every channel's samples in order, which is
            // why they can be compared directly with the interleaved stream.
            const auto plane = block->plane<float>(0);
            samples.insert(samples.end(), plane.begin(), plane.end());
        };
    }
    std::vector<std::size_t> lengths;
    std::vector<float> samples;
};

// Feeds numbered samples (1, 2, 3, ...) in the case's fragments, holes standing in for theirs,
// and gives what should come out: the same stream with the holes' bytes zero.
std::vector<float> feed(PcmBlockAssembler& assembler, const std::vector<Fragment>& fragments,
                        const PcmBlockAssembler::BlockReceiver& receiver)
{
    std::size_t total = 0;
    for (const auto& fragment : fragments) total += fragment.bytes;
    // The extra float covers a trailing partial sample; e.g. the split case totals 96 bytes,
    // giving 25 floats, of which only 24 are read.
    std::vector<float> stream(total / sizeof(float) + 1);
    // Counting from 1 keeps every real sample nonzero, so only holes produce zeros in the expected
    // stream.
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<float>(i + 1);
    std::vector<float> expected = stream;
    const auto* bytes = reinterpret_cast<const std::byte*>(stream.data());
    std::size_t offset = 0;
    for (const auto& fragment : fragments) {
        if (fragment.isHole) {
            assembler.appendSilence(fragment.bytes, receiver);
            // The expected stream zeroes the same byte range the hole replaced, keeping it aligned
            // with what the assembler produces.
            std::memset(reinterpret_cast<std::byte*>(expected.data()) + offset, 0, fragment.bytes);
        } else {
            assembler.append(std::span(bytes + offset, fragment.bytes), receiver);
        }
        offset += fragment.bytes;
    }
    // Only whole frames survive; e.g. 32+19 = 51 bytes gives 6 frames (12 floats), and the last 3
    // bytes are dropped.
    expected.resize(total / frameBytes * stereo.channelCount);
    return expected;
}

class PcmBlockAssemblerCases : public ::testing::TestWithParam<Case> {};

TEST_P(PcmBlockAssemblerCases, CutsTheJoinedFragmentsIntoWholeBlocksAndFlushesTheRest)
{
    PcmBlockAssembler assembler(stereo, blockFrames);
    Collected collected;
    const auto expected = feed(assembler, GetParam().fragments, collected.receiver());
    const std::size_t frames = expected.size() / stereo.channelCount;
    // Before flush only whole blocks come out; e.g. 6 frames give one block of 4 with 2 frames
    // pending.
    EXPECT_EQ(collected.lengths, std::vector<std::size_t>(frames / blockFrames, blockFrames));
    EXPECT_EQ(assembler.pendingFrames(), frames % blockFrames);

    assembler.flush(collected.receiver());
    EXPECT_THAT(collected.samples, ElementsAreArray(expected));
    // When the frame count is a multiple of four, flush adds no block, so there is no short last
    // block to check.
    if (frames % blockFrames != 0) {
        EXPECT_EQ(collected.lengths.back(), frames % blockFrames);
    }
    EXPECT_EQ(assembler.pendingFrames(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, PcmBlockAssemblerCases,
    ::testing::Values(Case{"OneBlockPerFragment", {{32}, {32}, {32}}},
                      Case{"SeveralBlocksInOneFragment", {{96}, {40}}},
                      Case{"FragmentsSplitFramesAndSamples", {{3}, {13}, {16}, {5}, {27}, {1}, {31}}},
                      Case{"AHoleIsSilenceOfItsLength", {{24}, {20, true}, {12}, {8}}},
                      Case{"AHoleSpanningBlocks", {{8}, {72, true}, {16}}},
                      Case{"OnlyAPartialBlock", {{5}, {11}}},
                      Case{"AnIncompleteFrameAtTheEndIsDropped", {{32}, {19}}}),
    [](const ::testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name; });

TEST(PcmBlockAssembler, FlushingWithNothingGatheredGivesNoBlockAndTheNextBlockStartsAfresh)
{
    PcmBlockAssembler assembler(stereo, blockFrames);
    Collected collected;
    assembler.flush(collected.receiver());
    EXPECT_TRUE(collected.lengths.empty());

    const std::vector<float> partial{9, 9, 9};
    assembler.append(std::as_bytes(std::span(partial)), collected.receiver());
    assembler.flush(collected.receiver());
    const std::vector<float> whole{1, 2, 3, 4, 5, 6, 7, 8};
    assembler.append(std::as_bytes(std::span(whole)), collected.receiver());
    // Three floats are 12 bytes: one whole frame plus half a frame; flush gives the 1-frame block
    // and drops the half, so the next 8 floats form a fresh block of 4 starting at 1.
    EXPECT_EQ(collected.lengths, (std::vector<std::size_t>{1, 4}));
    EXPECT_THAT(collected.samples, ElementsAreArray({9.0F, 9.0F, 1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 7.0F, 8.0F}));
}

TEST(PcmBlockAssembler, EveryBlockCarriesTheFormat)
{
    PcmBlockAssembler assembler(stereo, blockFrames);
    std::vector<AudioFormat> formats;
    const std::vector<float> samples(10, 0.5F);
    assembler.append(std::as_bytes(std::span(samples)),
                     [&](std::shared_ptr<const PcmBlock> block) { formats.push_back(block->format()); });
    assembler.flush([&](std::shared_ptr<const PcmBlock> block) { formats.push_back(block->format()); });
    // Ten floats are 5 frames: one full block from append and a 1-frame block from flush, hence
    // two formats.
    EXPECT_EQ(formats, (std::vector<AudioFormat>{stereo, stereo}));
}

TEST(PcmBlockAssembler, RejectsPlanarFormatsAndEmptyBlocks)
{
    EXPECT_THROW(PcmBlockAssembler({48000, 2, SampleType::float32, false}, 4), std::invalid_argument);
    EXPECT_THROW(PcmBlockAssembler({0, 2, SampleType::float32, true}, 4), std::invalid_argument);
    EXPECT_THROW(PcmBlockAssembler(stereo, 0), std::invalid_argument);
}

} // namespace
} // namespace orvane::platform
