#include "platform/linux/SpareKeycodePool.h"

#include <gtest/gtest.h>

#include <chrono>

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
    const async::TimePoint start{};
    // Two keys, four places.
    SpareKeycodePool pool{{120, 93}, 150ms};
};

TEST_F(SpareKeycodePoolTest, FreePlacesFillAKeysTwoLevelsFirstAndACharacterKeepsItsPlace)
{
    EXPECT_EQ(pool.take(keysymA, start), (KeySlot{93, 0}));
    EXPECT_EQ(pool.take(keysymB, start), (KeySlot{93, 1}));
    EXPECT_EQ(pool.take(keysymC, start), (KeySlot{120, 0}));
    EXPECT_EQ(pool.take(keysymA, start + 1s), (KeySlot{93, 0}));
    EXPECT_EQ(pool.find(keysymB), (KeySlot{93, 1}));
    EXPECT_EQ(pool.keysyms(93), (std::array<std::uint32_t, 2>{keysymA, keysymB}));
    EXPECT_EQ(pool.occupiedKeycodes(), (std::vector<unsigned>{93, 120}));
    EXPECT_EQ(pool.lastUse(), start + 1s);
}

TEST_F(SpareKeycodePoolTest, APlaceTakesANewCharacterOnlyWellAfterItsLastUseAndTheOldestFirst)
{
    ASSERT_TRUE(pool.take(keysymA, start));
    ASSERT_TRUE(pool.take(keysymB, start + 10ms));
    ASSERT_TRUE(pool.take(keysymC, start + 20ms));
    ASSERT_TRUE(pool.take(keysymD, start + 30ms));
    // Used again: A is now the most recent.
    pool.markUsed(*pool.find(keysymA), start + 40ms);

    EXPECT_FALSE(pool.take(keysymE, start + 100ms));
    EXPECT_EQ(pool.nextReuse(), start + 160ms);
    EXPECT_FALSE(pool.take(keysymE, start + 159ms));
    EXPECT_EQ(pool.take(keysymE, start + 160ms), (KeySlot{93, 1})) << "B was used least recently";
    EXPECT_FALSE(pool.find(keysymB));
    EXPECT_EQ(pool.nextReuse(), start + 170ms);
}

TEST_F(SpareKeycodePoolTest, ClearingFreesEveryPlaceAndARemovedKeyIsNeverUsedAgain)
{
    ASSERT_TRUE(pool.take(keysymA, start));
    ASSERT_TRUE(pool.take(keysymB, start));
    pool.clear();
    EXPECT_TRUE(pool.occupiedKeycodes().empty());
    EXPECT_FALSE(pool.lastUse());
    EXPECT_FALSE(pool.find(keysymA));

    pool.remove(93);
    EXPECT_EQ(pool.take(keysymA, start), (KeySlot{120, 0}));
    EXPECT_EQ(pool.take(keysymB, start), (KeySlot{120, 1}));
    EXPECT_FALSE(pool.take(keysymC, start + 100ms)) << "too recently used";
    EXPECT_TRUE(pool.take(keysymC, start + 150ms));
}

} // namespace
} // namespace orvane::platform
