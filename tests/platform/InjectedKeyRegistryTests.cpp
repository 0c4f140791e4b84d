#include "platform/linux/InjectedKeyRegistry.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;
using Coverage = InjectedKeyRegistry::Coverage;

class InjectedKeyRegistryTest : public ::testing::Test {
protected:
    // Types "ab": a down, a up, b down, b up.
    void typeAB()
    {
        registry.recordInjection(38, true, start);
        registry.recordInjection(38, false, start);
        registry.recordInjection(56, true, start);
        registry.recordInjection(56, false, start);
    }

    const async::TimePoint start{};
    InjectedKeyRegistry registry{2s};
};

TEST_F(InjectedKeyRegistryTest, AStreamOfEveryInjectionMatchesOnlyTheOldest)
{
    const auto raw = registry.openStream(Coverage::everyInjection);
    typeAB();
    // Another program's "b" before ours comes back is not ours, and does not use ours up.
    EXPECT_FALSE(raw->claim(56, true, start + 1ms));
    EXPECT_TRUE(raw->claim(38, true, start + 1ms));
    EXPECT_TRUE(raw->claim(38, false, start + 1ms));
    EXPECT_TRUE(raw->claim(56, true, start + 1ms));
    EXPECT_TRUE(raw->claim(56, false, start + 1ms));
    EXPECT_FALSE(raw->claim(56, false, start + 1ms)) << "each injection matches once";
}

TEST_F(InjectedKeyRegistryTest, AStreamOfSomeInjectionsSkipsTheOnesItNeverSees)
{
    const auto grab = registry.openStream(Coverage::someInjections);
    typeAB();
    EXPECT_TRUE(grab->claim(56, true, start + 1ms));
    // Everything older went by unseen.
    EXPECT_FALSE(grab->claim(38, false, start + 1ms));
    EXPECT_TRUE(grab->claim(56, false, start + 1ms));
}

TEST_F(InjectedKeyRegistryTest, StreamsKeepTheirOwnQueuesForAShortTimeFromTheirOpening)
{
    registry.recordInjection(38, true, start);
    const auto first = registry.openStream(Coverage::everyInjection);
    EXPECT_FALSE(first->claim(38, true, start)) << "recorded before the stream opened";
    typeAB();
    const auto second = registry.openStream(Coverage::everyInjection);
    registry.recordInjection(65, true, start + 1s);
    EXPECT_TRUE(first->claim(38, true, start + 1s));
    EXPECT_TRUE(second->claim(65, true, start + 1s));
    // Two seconds later the rest is forgotten: a late event is nobody's injection.
    EXPECT_FALSE(first->claim(38, false, start + 2s + 1ms));
    EXPECT_TRUE(first->claim(65, true, start + 2s + 1ms));
}

TEST_F(InjectedKeyRegistryTest, AClosedStreamStopsReceiving)
{
    auto stream = registry.openStream(Coverage::someInjections);
    stream.reset();
    typeAB(); // must not touch the closed stream
    const auto other = registry.openStream(Coverage::someInjections);
    EXPECT_FALSE(other->claim(38, true, start));
}

} // namespace
} // namespace orvane::platform
