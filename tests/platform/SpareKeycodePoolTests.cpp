/*
 * Checks the pool that places keysyms on spare keys, each place a keycode and a level, and decides
 * when a place may take a new keysym. The fixture's reuse rule frees a use at its own time when
 * its batch is in answered and 150 ms later otherwise; at builds a use that many milliseconds
 * after a fixed start. Tests cover fill order, keys of four levels, which place to give up when
 * the text's next needs are known, waiting for reuse, answered batches, clearing and removing a
 * key.
 */
#include "platform/x11/SpareKeycodePool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t keysymA = 0x1003042;
constexpr std::uint32_t keysymB = 0x1003044;
constexpr std::uint32_t keysymC = 0x1003046;
constexpr std::uint32_t keysymD = 0x1003048;
constexpr std::uint32_t keysymE = 0x100304A;

class SpareKeycodePoolTest : public ::testing::Test {
protected:
    SlotUse at(std::chrono::milliseconds time, std::uint64_t batch = 1) const { return SlotUse{start + time, batch}; }

    const async::TimePoint start{};
    // Batches the windows have answered for are through at once; others after 150 ms.
    std::set<std::uint64_t> answered;
    // Captures this, so batches added to answered later, as in
    // AnAnsweredBatchFreesItsPlacesAtOnce, change what the pool decides.
    SpareKeycodePool::ReuseRule rule = [this](const SlotUse& use) {
        return answered.contains(use.batch) ? use.time : use.time + 150ms;
    };
    // Two keys of two levels: four places.
    SpareKeycodePool pool{{120, 93}, 2, rule};
};

TEST_F(SpareKeycodePoolTest, FreePlacesFillAKeysTwoLevelsFirstAndACharacterKeepsItsPlace)
{
    // 93 fills before 120 though listed second, and both its levels before 120 is touched.
    EXPECT_EQ(pool.take(keysymA, at(0ms)), (KeySlot{93, 0}));
    EXPECT_EQ(pool.take(keysymB, at(0ms)), (KeySlot{93, 1}));
    EXPECT_EQ(pool.take(keysymC, at(0ms)), (KeySlot{120, 0}));
    // A keeps its place, and its last use moves to 1000 ms.
    EXPECT_EQ(pool.take(keysymA, at(1000ms)), (KeySlot{93, 0}));
    EXPECT_EQ(pool.find(keysymB), (KeySlot{93, 1}));
    EXPECT_EQ(pool.keysyms(93), (std::vector<std::uint32_t>{keysymA, keysymB}));
    EXPECT_EQ(pool.occupiedKeycodes(), (std::vector<unsigned>{93, 120}));
    // The latest reuse time counts: A's 1000 + 150 = 1150, while B and C are free from 150.
    EXPECT_EQ(pool.allReusable(), start + 1150ms);
}

TEST_F(SpareKeycodePoolTest, FourLevelKeysHoldFourCharactersEach)
{
    SpareKeycodePool fourLevels({93}, 4, rule);
    EXPECT_EQ(fourLevels.take(keysymA, at(0ms)), (KeySlot{93, 0}));
    EXPECT_EQ(fourLevels.take(keysymB, at(0ms)), (KeySlot{93, 1}));
    EXPECT_EQ(fourLevels.take(keysymC, at(0ms)), (KeySlot{93, 2}));
    EXPECT_EQ(fourLevels.take(keysymD, at(0ms)), (KeySlot{93, 3}));
    EXPECT_EQ(fourLevels.keysyms(93), (std::vector<std::uint32_t>{keysymA, keysymB, keysymC, keysymD}));
    // With all four levels taken at 0 ms and none reusable yet, a fifth keysym gets no place.
    EXPECT_FALSE(fourLevels.take(keysymE, at(0ms)));
}

TEST_F(SpareKeycodePoolTest, ThePlaceGivenUpIsTheOneTheTextNeedsLast)
{
    ASSERT_TRUE(pool.take(keysymA, at(0ms)));
    ASSERT_TRUE(pool.take(keysymB, at(1ms)));
    ASSERT_TRUE(pool.take(keysymC, at(2ms)));
    ASSERT_TRUE(pool.take(keysymD, at(3ms)));
    // A comes again in 1 character, B in 5, D in 3, C not at all: C goes, although A was reusable
    // first.
    const auto nextNeed = [](std::uint32_t keysym) -> std::optional<std::size_t> {
        if (keysym == keysymA) return 1;
        if (keysym == keysymB) return 5;
        if (keysym == keysymD) return 3;
        return std::nullopt;
    };
    // At 200 ms all four places are reusable, the latest, D's at 3 ms, from 153 ms. In the next
    // call E's own place, used at 200 ms, is not reusable before 350 ms, so only A, B and D
    // compete.
    EXPECT_EQ(pool.take(keysymE, at(200ms), nextNeed), (KeySlot{120, 0}));
    // Without C, B is needed last.
    EXPECT_EQ(pool.take(keysymC, at(200ms), nextNeed), (KeySlot{93, 1}));
}

TEST_F(SpareKeycodePoolTest, APlaceTakesANewCharacterOnlyOnceItsLastUseIsThroughAndTheEarliestFirst)
{
    ASSERT_TRUE(pool.take(keysymA, at(0ms)));
    ASSERT_TRUE(pool.take(keysymB, at(10ms)));
    ASSERT_TRUE(pool.take(keysymC, at(20ms)));
    ASSERT_TRUE(pool.take(keysymD, at(30ms)));
    // Used again: A is now the most recent.
    pool.markUsed(*pool.find(keysymA), at(40ms));

    // B's use at 10 ms is the earliest and frees at 160 ms, so at 100 ms nothing can be taken.
    EXPECT_FALSE(pool.take(keysymE, at(100ms)));
    // nextReuse gives that earliest time, 10 + 150 = 160 ms.
    EXPECT_EQ(pool.nextReuse(), start + 160ms);
    EXPECT_FALSE(pool.take(keysymE, at(159ms)));
    EXPECT_EQ(pool.take(keysymE, at(160ms)), (KeySlot{93, 1})) << "B's last use was through first";
    EXPECT_FALSE(pool.find(keysymB));
    // The next place to free is C's, 20 + 150 = 170 ms.
    EXPECT_EQ(pool.nextReuse(), start + 170ms);
}

TEST_F(SpareKeycodePoolTest, AnAnsweredBatchFreesItsPlacesAtOnce)
{
    ASSERT_TRUE(pool.take(keysymA, at(0ms, 1)));
    ASSERT_TRUE(pool.take(keysymB, at(0ms, 1)));
    ASSERT_TRUE(pool.take(keysymC, at(5ms, 2)));
    ASSERT_TRUE(pool.take(keysymD, at(5ms, 2)));
    // At 6 ms batch 1 frees at 150 ms and batch 2 at 155 ms, so nothing is free yet.
    EXPECT_FALSE(pool.take(keysymE, at(6ms, 3)));
    answered.insert(2);
    // Once batch 2 is answered, C and D are reusable from 5 ms, and E takes C's place.
    EXPECT_EQ(pool.take(keysymE, at(6ms, 3)), (KeySlot{120, 0}));
    // A and B free at 150 ms, D at once, and E, batch 3 at 6 ms, at 156 ms; the latest is 156.
    EXPECT_EQ(pool.allReusable(), start + 156ms) << "batches 1 and 3 are still on their way";
}

TEST_F(SpareKeycodePoolTest, ClearingFreesEveryPlaceAndARemovedKeyIsNeverUsedAgain)
{
    ASSERT_TRUE(pool.take(keysymA, at(0ms)));
    ASSERT_TRUE(pool.take(keysymB, at(0ms)));
    // After clearing nothing is occupied, so allReusable has no time to give.
    pool.clear();
    EXPECT_TRUE(pool.occupiedKeycodes().empty());
    EXPECT_FALSE(pool.allReusable());
    EXPECT_FALSE(pool.find(keysymA));

    // Key 93 leaves the pool, so A and B now go to 120; C at 100 ms must wait for their 0 ms uses
    // to free at 150 ms.
    pool.remove(93);
    EXPECT_EQ(pool.take(keysymA, at(0ms)), (KeySlot{120, 0}));
    EXPECT_EQ(pool.take(keysymB, at(0ms)), (KeySlot{120, 1}));
    EXPECT_FALSE(pool.take(keysymC, at(100ms))) << "too recently used";
    EXPECT_TRUE(pool.take(keysymC, at(150ms)));
}

} // namespace
} // namespace orvane::platform
