/*
 * Tests VoiceActivitySegmenter on synthetic 16 kHz audio built from tone and silence pieces.
 * render turns the pieces into samples. segment pushes them in blocks and records each segment's
 * length, its voiced time, and whether push gave it (before the end) or finish did. Each case is
 * checked with pause cutting, with pause cutting in 7-sample blocks, and with end-only cutting.
 */
#include "base/VoiceActivitySegmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace orvane::base {
namespace {

using namespace std::chrono_literals;
using Cutting = VoiceActivitySegmenter::Cutting;

// The rate is also written out as 16000 in the segment lengths computed below.
constexpr double rate = 16000;

// A stretch of the synthetic audio: a 440 Hz tone with its RMS at `level` dBFS, or digital
// silence without one.
struct Piece {
    std::optional<double> level;
    std::chrono::milliseconds length;
};

Piece tone(double level, std::chrono::milliseconds length)
{
    return {level, length};
}
Piece silence(std::chrono::milliseconds length)
{
    return {std::nullopt, length};
}

std::vector<std::int16_t> render(const std::vector<Piece>& pieces)
{
    std::vector<std::int16_t> samples;
    for (const auto& piece : pieces) {
        // Milliseconds to samples: 600 ms × 16000 / 1000 = 9600 samples.
        const auto count = static_cast<std::size_t>(rate * static_cast<double>(piece.length.count()) / 1000);
        // A sine's RMS is its peak over √2, so peak = 32768 · √2 · 10^(dB/20); at -20 dBFS that is
        // about 4634.
        const double amplitude = piece.level ? 32768.0 * std::sqrt(2.0) * std::pow(10.0, *piece.level / 20) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Time comes from the running sample count, so the sine's phase carries on across
            // pieces.
            const double at = static_cast<double>(samples.size()) / rate;
            samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * at))));
        }
    }
    return samples;
}

// What a segment came out as: its length, the speech heard in it, and whether it ended before
// the end of the stream.
struct Cut {
    std::chrono::milliseconds length;
    std::chrono::milliseconds voiced;
    bool beforeTheEnd;

    friend bool operator==(const Cut&, const Cut&) = default;
};

std::ostream& operator<<(std::ostream& out, const Cut& cut)
{
    return out << "{" << cut.length.count() << " ms, voiced " << cut.voiced.count() << " ms"
               << (cut.beforeTheEnd ? ", before the end}" : ", at the end}");
}

// Feeds the audio in blocks of `block` samples (which need not fill whole frames).
std::vector<Cut> segment(const std::vector<std::int16_t>& samples, Cutting cutting, std::size_t block = 1000)
{
    VoiceActivitySegmenter segmenter(rate, cutting);
    std::vector<Cut> cuts;
    const auto record = [&](const SpeechSegment& s, bool beforeTheEnd) {
        // Samples to milliseconds: 24000 samples × 1000 / 16000 = 1500 ms.
        cuts.push_back({std::chrono::milliseconds(static_cast<long>(s.samples.size() * 1000 / 16000)), s.speech.voiced,
                        beforeTheEnd});
    };
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::span<const std::int16_t> all(samples);
        // The last block is cut to the samples left, so with a block of 7 it may be shorter.
        for (const auto& s : segmenter.push(all.subspan(at, std::min(block, samples.size() - at)))) record(s, true);
    }
    // finish returns the segment still open, if any, which is recorded as ending at the end of the
    // stream.
    if (const auto last = segmenter.finish()) record(*last, false);
    return cuts;
}

TEST(VoiceActivitySegmenter, CutsTonesAtPausesAndDropsTheSilence)
{
    struct Case {
        const char* what;
        std::vector<Piece> audio;
        std::vector<Cut> atPauses;
        // The one segment of Cutting::atEndOnly, if any.
        std::optional<Cut> whole;
    };
    // The numbers point to a 500 ms pause cutting a segment and a 200 ms lead-in kept before
    // speech. For example, 1 s tone + 600 ms silence gives 1000 + 500 = 1500 ms; the next segment
    // starts with the 100 ms left over. Likewise 2 s silence, 1 s tone, 1 s silence gives 200 +
    // 1000 + 500 = 1700 ms. Segments are capped at 25 s, and -44 dBFS holds speech once it has
    // begun but cannot start it.
    const std::vector<Case> cases = {
        {"silence only", {silence(3s)}, {}, std::nullopt},
        {"a quiet room's noise", {tone(-60, 3s)}, {}, std::nullopt},
        {"speech from the start to the release", {tone(-20, 1s)}, {{1000ms, 1000ms, false}}, Cut{1000ms, 1000ms, false}},
        {"a pause ends a segment, which keeps the pause",
         {tone(-20, 1s), silence(600ms), tone(-20, 1s)},
         {{1500ms, 1000ms, true}, {1100ms, 1000ms, false}},
         Cut{2600ms, 2000ms, false}},
        {"a shorter pause does not", {tone(-20, 1s), silence(400ms), tone(-20, 1s)}, {{2400ms, 2000ms, false}},
         Cut{2400ms, 2000ms, false}},
        {"silence before the speech is dropped but for the lead-in",
         {silence(2s), tone(-25, 1s), silence(1s)},
         {{1700ms, 1000ms, true}},
         Cut{4000ms, 1000ms, false}},
        {"a click starts nothing", {silence(500ms), tone(-10, 40ms), silence(1s)}, {}, std::nullopt},
        {"too quiet to begin speech", {tone(-44, 2s)}, {}, std::nullopt},
        {"quiet enough to hold it once begun",
         {tone(-20, 1s), tone(-44, 1s), silence(600ms)},
         {{2500ms, 2000ms, true}},
         Cut{2600ms, 2000ms, false}},
        {"a long monologue in pieces of the longest length",
         {tone(-20, 60s)},
         {{25000ms, 25000ms, true}, {25000ms, 25000ms, true}, {10000ms, 10000ms, false}},
         Cut{60000ms, 60000ms, false}},
        {"a cut at the longest length leaves no silence to send",
         {tone(-20, 25s), silence(300ms)},
         {{25000ms, 25000ms, true}},
         Cut{25300ms, 25000ms, false}},
    };
    for (const auto& c : cases) {
        const auto samples = render(c.audio);
        EXPECT_EQ(segment(samples, Cutting::atPauses), c.atPauses) << c.what;
        // Blocks of 7 samples do not fit whole frames, yet the cuts must not change.
        EXPECT_EQ(segment(samples, Cutting::atPauses, 7), c.atPauses) << c.what << ", in blocks of 7 samples";
        const auto whole = segment(samples, Cutting::atEndOnly);
        // End-only cutting keeps all the audio, leading silence included, in at most one segment.
        EXPECT_EQ(whole.empty() ? std::nullopt : std::optional<Cut>(whole.front()), c.whole) << c.what;
        EXPECT_LE(whole.size(), 1u) << c.what;
    }
}

TEST(VoiceActivitySegmenter, MeasuresTheLoudestSpeechAndStartsAnewAfterTheEnd)
{
    VoiceActivitySegmenter segmenter(rate);
    const auto first = render({tone(-30, 500ms), tone(-18, 300ms), tone(-44, 500ms)});
    // 1.3 s of sound with no pause gives push nothing to return.
    EXPECT_TRUE(segmenter.push(first).empty());
    const auto ended = segmenter.finish();
    ASSERT_TRUE(ended);
    // The loudest level is the RMS of the -18 dBFS piece, within half a decibel.
    EXPECT_NEAR(ended->speech.loudestLevel, -18, 0.5);
    // All 1300 ms count as voiced, the -44 dBFS tail included, because speech had already begun.
    EXPECT_EQ(ended->speech.voiced, 1300ms);
    EXPECT_TRUE(ended->speech.hasSpeech());

    // After finish, a new stream starts; silence alone then ends in nothing.
    EXPECT_TRUE(segmenter.push(render({silence(1s)})).empty());
    EXPECT_FALSE(segmenter.finish()) << "nothing of the first stream is left";
    // An empty block has a level of minus infinity dBFS.
    EXPECT_EQ(VoiceActivitySegmenter::levelOf({}), -std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace orvane::base
