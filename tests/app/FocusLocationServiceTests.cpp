/*
 * Tests for the service that finds where the keyboard focus is on the desktop. The locator is
 * asked only on the query executor, and every answer is delivered on the main executor. If no
 * answer comes within `patience`, the caller first hears the last known place, which is an empty
 * `FocusLocation` before any answer, and then hears the real answer when it arrives, but only if
 * it differs. Ending a request stops its callback, yet its answer still becomes the known place
 * for the next request. Two `ManualExecutor`s let each test decide when each thread runs.
 */
#include "app/FocusLocationService.h"

#include "async/ManualExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::app {
namespace {

using namespace std::chrono_literals;
using platform::DesktopPoint;
using platform::DesktopRect;
using platform::FocusLocation;

// Answers with `focus`, counting the calls.
class FakeFocusLocator final : public platform::FocusLocator {
public:
    FocusLocation focus;
    // Atomic and mutable because `locateFocus` is const and runs on the query thread.
    mutable std::atomic<int> calls = 0;

    [[nodiscard]] FocusLocation locateFocus() const override
    {
        ++calls;
        return focus;
    }
};

// Two places far apart, so a test can tell the known place from a fresh answer.
const FocusLocation onTheLeft{DesktopRect{10, 10, 300, 200}, DesktopPoint{20, 20}};
const FocusLocation onTheRight{DesktopRect{1400, 10, 300, 200}, DesktopPoint{1500, 20}};

// The main thread and the query thread in virtual time: the query thread runs only when the
// test lets it, as a window server that answers late.
class FocusLocationServiceTest : public ::testing::Test {
protected:
    // Asks, recording what is heard.
    async::Subscription ask(std::vector<FocusLocation>& heard)
    {
        return service.locate([&heard](const FocusLocation& focus) { heard.push_back(focus); });
    }

    async::ManualExecutor main;
    async::ManualExecutor queries;
    std::shared_ptr<FakeFocusLocator> locator = std::make_shared<FakeFocusLocator>();
    FocusLocationService service{locator, main, queries};
};

TEST_F(FocusLocationServiceTest, AQuickAnswerIsHeardOnceAndOnTheMainThread)
{
    locator->focus = onTheRight;
    std::vector<FocusLocation> heard;
    const auto request = ask(heard);
    // The callback never runs within `locate` itself.
    EXPECT_TRUE(heard.empty()) << "never from within the request";
    main.runUntilIdle();
    EXPECT_EQ(locator->calls, 0) << "the main thread does not ask the window server";
    queries.runUntilIdle();
    EXPECT_EQ(locator->calls, 1);
    EXPECT_TRUE(heard.empty());
    main.runUntilIdle();
    EXPECT_EQ(heard, std::vector<FocusLocation>{onTheRight});
    // Twice the patience passes with no second delivery once the real answer has been heard.
    main.advance(FocusLocationService::patience * 2);
    EXPECT_EQ(heard.size(), 1U) << "the patience ended with the answer there";
}

TEST_F(FocusLocationServiceTest, ALateAnswerFollowsTheLastKnownPlace)
{
    // Before any answer, nothing is known.
    std::vector<FocusLocation> first;
    const auto firstRequest = ask(first);
    main.advance(FocusLocationService::patience - 1ms);
    EXPECT_TRUE(first.empty());
    main.advance(1ms);
    // At the end of the patience with nothing known, the caller hears an empty `FocusLocation`.
    EXPECT_EQ(first, std::vector<FocusLocation>{FocusLocation{}});
    locator->focus = onTheLeft;
    queries.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(first, (std::vector<FocusLocation>{{}, onTheLeft}));

    // The focus moved to the right; the server answers late again.
    locator->focus = onTheRight;
    std::vector<FocusLocation> second;
    const auto secondRequest = ask(second);
    main.advance(FocusLocationService::patience);
    EXPECT_EQ(second, std::vector<FocusLocation>{onTheLeft});
    queries.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(second, (std::vector<FocusLocation>{onTheLeft, onTheRight}));

    // A late answer that tells nothing new is not heard twice.
    std::vector<FocusLocation> third;
    const auto thirdRequest = ask(third);
    main.advance(FocusLocationService::patience);
    queries.runUntilIdle();
    main.runUntilIdle();
    // The late answer matches the known place, so it is heard only once.
    EXPECT_EQ(third, std::vector<FocusLocation>{onTheRight});
}

TEST_F(FocusLocationServiceTest, AnEndedRequestHearsNothingButItsAnswerIsKnownToTheNext)
{
    locator->focus = onTheLeft;
    std::vector<FocusLocation> dropped;
    auto request = ask(dropped);
    main.runUntilIdle();
    // The request ends before its answer is delivered.
    request.reset();
    queries.runUntilIdle();
    main.advance(FocusLocationService::patience);
    EXPECT_TRUE(dropped.empty());

    std::vector<FocusLocation> next;
    const auto nextRequest = ask(next);
    main.advance(FocusLocationService::patience);
    // The dropped request's answer became the known place and is what the next caller hears at the
    // end of the patience.
    EXPECT_EQ(next, std::vector<FocusLocation>{onTheLeft});
    queries.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(next, std::vector<FocusLocation>{onTheLeft});
}

} // namespace
} // namespace orvane::app
