/*
 * Checks that OnboardingTryItInsertion reports its identifier and hands each inserted text to the
 * append action it was built with. The insert task always finishes without an exception, even when
 * that action throws. Each insertion is spawned on a ManualExecutor, and the test drives the
 * executor until it is idle before looking at the result. The fixture's append action adds text to
 * the flow only while its directTypingActive flag is set.
 */
#include "app/OnboardingFlowModel.h"
#include "app/OnboardingTryItInsertion.h"
#include "async/ManualExecutor.h"
#include "async/Spawn.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;

namespace {

struct TryItFixture : ::testing::Test {
    async::ManualExecutor executor;
    app::OnboardingFlowModel flow;
    bool directTypingActive = true;

    // The append action reads directTypingActive each time it is called, so a test can change the
    // flag between insertions. For example, text inserted after the flag is cleared is dropped,
    // and tryItText stays as it was.
    app::OnboardingTryItInsertion insertion{[this](std::string text) -> async::Task<void> {
        if (directTypingActive) flow.setTryItText(flow.tryItText() + text);
        co_return;
    }};

    void insert(std::string text)
    {
        // runUntilIdle must run before the handle is checked, because the spawned task only makes
        // progress when the manual executor runs it.
        auto handle = async::spawn(executor, insertion.insert(std::move(text)));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        // get() would rethrow anything the task ended with, so EXPECT_NO_THROW confirms the
        // insertion swallowed any failure.
        EXPECT_NO_THROW(handle.get());
    }
};

} // namespace

TEST_F(TryItFixture, AppendsWhileDirectTypingIsActiveAndDropsSilentlyOtherwise)
{
    EXPECT_EQ(insertion.identifier(), "onboarding-try-it-direct");
    insert("こんにちは");
    insert("、世界");
    EXPECT_EQ(flow.tryItText(), "こんにちは、世界");

    directTypingActive = false;
    insert("落とされる");
    EXPECT_EQ(flow.tryItText(), "こんにちは、世界");
}

TEST(OnboardingTryItInsertion, NeverFailsEvenWhenTheAppendActionDoes)
{
    async::ManualExecutor executor;
    app::OnboardingTryItInsertion insertion([](std::string) -> async::Task<void> {
        throw std::runtime_error("the window is gone");
        co_return;
    });
    // Because the action throws before its co_return, its task fails at once. The insert task is
    // still expected to be done and to return normally.
    auto handle = async::spawn(executor, insertion.insert("text"));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.get());
}
