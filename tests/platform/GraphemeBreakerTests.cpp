#include "base/GraphemeBreaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::base {
namespace {

std::vector<std::string> clustersOf(std::string_view text)
{
    std::vector<std::string> clusters;
    for (std::size_t i = 0; const auto cluster = graphemeAt(text, i); ++i) clusters.emplace_back(*cluster);
    return clusters;
}

TEST(GraphemeClusters, FollowTheExtendedClusterRules)
{
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {"a", "b", "c"}},
        {"日本語", {"日", "本", "語"}},
        {"e\u0301x", {"e\u0301", "x"}},                    // combining acute accent
        {"\u304B\u3099\u3044", {"\u304B\u3099", "\u3044"}}, // か + combining voiced mark, い
        {"a\u0308\u0301b", {"a\u0308\u0301", "b"}},         // two marks on one base
        {"👨‍👩‍👧x", {"👨‍👩‍👧", "x"}},                          // emoji ZWJ sequence
        {"👍🏽!", {"👍🏽", "!"}},                             // skin tone modifier
        {"🇯🇵🇺🇸", {"🇯🇵", "🇺🇸"}},                            // two flags
        {"🇯🇵🇺", {"🇯🇵", "🇺"}},                              // a lone regional indicator
        {"a\r\nb", {"a", "\r\n", "b"}},                     // CR LF is one cluster
        {"\n\r", {"\n", "\r"}},                             // LF CR is two
        {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},     // Hangul jamo syllable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clustersOf(c.text), c.clusters) << c.text;
        EXPECT_EQ(graphemeCount(c.text), c.clusters.size()) << c.text;

        std::vector<std::size_t> boundaries{0};
        for (const auto& cluster : c.clusters) boundaries.push_back(boundaries.back() + cluster.size());
        EXPECT_EQ(graphemeBoundaries(c.text), boundaries) << c.text;
    }
}

TEST(GraphemeClusters, NthClusterBeyondTheEndIsAbsent)
{
    EXPECT_EQ(graphemeAt("ab", 1), "b");
    EXPECT_FALSE(graphemeAt("ab", 2));
    EXPECT_FALSE(graphemeAt("", 0));
}

TEST(GraphemeBreaker, WalksSeveralTextsWithOneIterator)
{
    GraphemeBreaker breaker;
    const std::string first = "e\u0301b";
    breaker.setText(first);
    EXPECT_EQ(breaker.next(), 3u);
    EXPECT_EQ(breaker.next(), 4u);
    EXPECT_EQ(breaker.next(), std::nullopt);

    const std::string second = "🇯🇵";
    breaker.setText(second);
    EXPECT_EQ(breaker.next(), 8u);
    EXPECT_EQ(breaker.next(), std::nullopt);

    breaker.setText({});
    EXPECT_EQ(breaker.next(), std::nullopt);
}

TEST(GraphemeBreaker, RoundsOffsetsOutwardToClusterBoundaries)
{
    // "a" | "か" + dakuten (3 + 3 bytes) | "b": boundaries 0, 1, 7, 8.
    const std::string text = "a\u304B\u3099b";
    GraphemeBreaker breaker;
    breaker.setText(text);
    struct Case {
        std::size_t offset;
        bool isBoundary;
        std::size_t before;
        std::size_t after;
    };
    const Case cases[] = {
        {0, true, 0, 0},
        {1, true, 1, 1},
        {2, false, 1, 7}, // inside the UTF-8 of か
        {4, false, 1, 7}, // between か and its mark
        {5, false, 1, 7}, // inside the mark's UTF-8
        {7, true, 7, 7},
        {8, true, 8, 8},
        {99, true, 8, 8}, // beyond the end counts as the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(breaker.isBoundary(c.offset), c.isBoundary) << c.offset;
        EXPECT_EQ(breaker.boundaryAtOrBefore(c.offset), c.before) << c.offset;
        EXPECT_EQ(breaker.boundaryAtOrAfter(c.offset), c.after) << c.offset;
    }
}

} // namespace
} // namespace orvane::base
