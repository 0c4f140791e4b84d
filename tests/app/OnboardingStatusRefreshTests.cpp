// The onboarding's background refresh: the permissions and the speech model's status, asked for
// at once and every two seconds while it runs, and never after it was stopped.
#include "AppModelTest.h"

#include "app/OnboardingStatusRefresh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::app {
namespace {

constexpr auto interval = OnboardingStatusRefresh::interval;

class OnboardingStatusRefreshTest : public AppModelTest {
protected:
    OnboardingStatusRefreshTest()
    {
        makeModel();
        recognizer->calls.clear();
    }

    // How often the speech engine was asked for the model's status since the model had started.
    long statusQueries() const { return std::count(recognizer->calls.begin(), recognizer->calls.end(), "status"); }
};

TEST_F(OnboardingStatusRefreshTest, AsksAtOnceAndEveryTwoSecondsUntilStopped)
{
    OnboardingStatusRefresh refresh(model, executor);
    refresh.start();
    executor.runUntilIdle();
    EXPECT_EQ(statusQueries(), 1);
    for (long tick = 2; tick <= 4; ++tick) {
        executor.advance(interval - 1ms);
        EXPECT_EQ(statusQueries(), tick - 1);
        executor.advance(1ms);
        EXPECT_EQ(statusQueries(), tick);
    }

    refresh.stop();
    executor.runUntilIdle();
    EXPECT_FALSE(refresh.isRunning());
    executor.advance(5 * interval);
    EXPECT_EQ(statusQueries(), 4);
}

TEST_F(OnboardingStatusRefreshTest, PublishesThePermissionsAsTheSystemReportsThemAtEachRefresh)
{
    // The model's accessibility watch reads the permissions too, every two seconds from the
    // model's start; started a second later, the refresh reads them between the watch's reads.
    executor.advance(1s);
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::denied;
    OnboardingStatusRefresh refresh(model, executor);
    refresh.start();
    executor.runUntilIdle();
    EXPECT_EQ(model->permissions().microphone(), PermissionState::denied);

    executor.advance(1s);
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::authorized;
    permissions->accessibilityTrusted = false;
    executor.advance(interval - 1s);
    EXPECT_EQ(model->permissions().microphone(), PermissionState::authorized);
    EXPECT_EQ(model->permissions().accessibility(), PermissionState::notDetermined);
}

TEST_F(OnboardingStatusRefreshTest, AQuickStopAndStartLeavesOneRefreshOnTheNewBeat)
{
    OnboardingStatusRefresh refresh(model, executor);
    refresh.start();
    refresh.start();
    executor.runUntilIdle();
    EXPECT_EQ(statusQueries(), 1) << "a second start while running starts nothing";

    // Stopped and started again before the stopped task has seen its cancellation: a fresh
    // refresh asks at once, and from then on one query every two seconds.
    executor.advance(interval / 2);
    refresh.stop();
    refresh.start();
    EXPECT_TRUE(refresh.isRunning());
    executor.runUntilIdle();
    EXPECT_EQ(statusQueries(), 2);
    executor.advance(interval / 2);
    EXPECT_EQ(statusQueries(), 2) << "the old beat is gone";
    executor.advance(interval / 2);
    EXPECT_EQ(statusQueries(), 3);
    executor.advance(interval);
    EXPECT_EQ(statusQueries(), 4);
}

TEST_F(OnboardingStatusRefreshTest, EndsWithItsOwnerOrWithTheModel)
{
    {
        OnboardingStatusRefresh refresh(model, executor);
        refresh.start();
        executor.runUntilIdle();
    }
    executor.advance(3 * interval);
    EXPECT_EQ(statusQueries(), 1);

    OnboardingStatusRefresh refresh(model, executor);
    refresh.start();
    executor.runUntilIdle();
    model.reset();
    executor.advance(interval);
    EXPECT_FALSE(refresh.isRunning());
    refresh.start();
    executor.runUntilIdle();
    EXPECT_FALSE(refresh.isRunning()) << "nothing to refresh without the model";
}

} // namespace
} // namespace orvane::app
