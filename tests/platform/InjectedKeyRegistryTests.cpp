/*
 * Tests the registry that remembers key events the program injected, so that event streams can
 * recognize them when they come back. A stream opened with `openStream` only gets injections
 * recorded after it opens. `claim` matches a key code and press state and returns that injection's
 * user data, or nullopt for an event that is not the program's. A stream that sees every injection
 * matches only its oldest pending entry, while one that sees some may skip older entries. Entries
 * older than the window given to the constructor are forgotten.
 */
#include "platform/x11/InjectedKeyRegistry.h"

#include "platform/KeyboardEvent.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;
using Coverage = InjectedKeyRegistry::Coverage;

// The registry's own event marker, used as user data for most injections here.
constexpr auto marker = ownEventMarker;

class InjectedKeyRegistryTest : public ::testing::Test {
protected:
    // Types "ab": a down, a up, b down, b up.
    void typeAB()
    {
        // Key codes 38 and 56 stand for "a" and "b" throughout these tests.
        registry.recordInjection(38, true, start, marker);
        registry.recordInjection(38, false, start, marker);
        registry.recordInjection(56, true, start, marker);
        registry.recordInjection(56, false, start, marker);
    }

    const async::TimePoint start{};
    // Two seconds is the window after which a pending injection no longer matches.
    InjectedKeyRegistry registry{2s};
};

TEST_F(InjectedKeyRegistryTest, AStreamOfEveryInjectionMatchesOnlyTheOldest)
{
    const auto raw = registry.openStream(Coverage::everyInjection);
    typeAB();
    // Another program's "b" before ours comes back is not ours, and does not use ours up.
    EXPECT_EQ(raw->claim(56, true, start + 1ms), std::nullopt);
    EXPECT_EQ(raw->claim(38, true, start + 1ms), marker);
    EXPECT_EQ(raw->claim(38, false, start + 1ms), marker);
    EXPECT_EQ(raw->claim(56, true, start + 1ms), marker);
    EXPECT_EQ(raw->claim(56, false, start + 1ms), marker);
    EXPECT_EQ(raw->claim(56, false, start + 1ms), std::nullopt) << "each injection matches once";
}

TEST_F(InjectedKeyRegistryTest, AStreamOfSomeInjectionsSkipsTheOnesItNeverSees)
{
    const auto grab = registry.openStream(Coverage::someInjections);
    typeAB();
    // Matching b's press drops the older "a" entries from this stream's queue.
    EXPECT_EQ(grab->claim(56, true, start + 1ms), marker);
    // Everything older went by unseen.
    EXPECT_EQ(grab->claim(38, false, start + 1ms), std::nullopt);
    EXPECT_EQ(grab->claim(56, false, start + 1ms), marker);
}

TEST_F(InjectedKeyRegistryTest, AMatchCarriesTheUserDataOfTheInjectedEvent)
{
    const auto raw = registry.openStream(Coverage::everyInjection);
    registry.recordInjection(55, true, start, 7);
    registry.recordInjection(55, false, start, 0);
    EXPECT_EQ(raw->claim(55, true, start), 7);
    // User data 0 still matches, so ownership does not rest on the marker's value.
    EXPECT_EQ(raw->claim(55, false, start), 0) << "an injection with no user data is still the program's own";
}

TEST_F(InjectedKeyRegistryTest, StreamsKeepTheirOwnQueuesForAShortTimeFromTheirOpening)
{
    registry.recordInjection(38, true, start, marker);
    const auto first = registry.openStream(Coverage::everyInjection);
    // The first stream missed the injection recorded before it opened.
    EXPECT_EQ(first->claim(38, true, start), std::nullopt) << "recorded before the stream opened";
    typeAB();
    const auto second = registry.openStream(Coverage::everyInjection);
    registry.recordInjection(65, true, start + 1s, marker);
    EXPECT_EQ(first->claim(38, true, start + 1s), marker);
    EXPECT_EQ(second->claim(65, true, start + 1s), marker);
    // Two seconds later the rest is forgotten: a late event is nobody's injection.
    EXPECT_EQ(first->claim(38, false, start + 2s + 1ms), std::nullopt);
    // The 65 press was recorded at 1 s, so it is still inside the two-second window.
    EXPECT_EQ(first->claim(65, true, start + 2s + 1ms), marker);
}

TEST_F(InjectedKeyRegistryTest, AClosedStreamStopsReceiving)
{
    auto stream = registry.openStream(Coverage::someInjections);
    stream.reset();
    typeAB(); // must not touch the closed stream
    const auto other = registry.openStream(Coverage::someInjections);
    // The stream opened after the typing has no entries for it.
    EXPECT_EQ(other->claim(38, true, start), std::nullopt);
}

} // namespace
} // namespace orvane::platform
