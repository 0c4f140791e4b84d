/*
 * Checks Published: observers are called when set changes the value, but not when they subscribe
 * or when the new value is equal. Resetting a Subscription stops further calls, even in the middle
 * of a notification or after the publisher is gone.
 */
#include "async/Published.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvane::async;

TEST(Published, NotifiesObserversOfChangesOnlyUntilUnsubscribed)
{
    Published<int> value(1);
    std::vector<int> seen;
    auto subscription = value.observe([&](const int& v) { seen.push_back(v); });
    // The value is already 1, so this set notifies no one.
    value.set(1); // equal: no change
    value.set(2);
    subscription.reset();
    value.set(3);
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_EQ(value.get(), 3);
}

TEST(Published, AnObserverRemovedDuringANotificationIsNotCalled)
{
    Published<int> value;
    std::vector<std::string> calls;
    std::optional<Subscription> second;
    auto first = value.observe([&](const int&) {
        calls.push_back("first");
        // The first observer removes the second during the same notification, and the second must
        // then be skipped.
        second.reset();
    });
    second = value.observe([&](const int&) { calls.push_back("second"); });
    value.set(5);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(Published, ASubscriptionMayOutliveThePublisher)
{
    Subscription subscription;
    {
        Published<int> value;
        subscription = value.observe([](const int&) {});
    }
    // The publisher is already destroyed, so resetting must not touch it.
    subscription.reset();
}
