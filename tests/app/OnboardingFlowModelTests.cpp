/*
 * Checks OnboardingFlowModel's wizard state. It has seven steps in a fixed order, from welcome to
 * completion, and starts at index 0 with empty try-out text. advance, goBack and skipToEnd keep
 * the index within the steps. An index set past the end still shows the completion step. Observers
 * hear about the index and the try-out text only when a value really changes.
 */
#include "app/OnboardingFlowModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::app {
namespace {

TEST(OnboardingFlowModel, StartsAtTheWelcomeWithAnEmptyTryOutTextOverEveryStepInOrder)
{
    const OnboardingFlowModel flow;
    EXPECT_EQ(flow.steps(), (std::vector{OnboardingStep::welcome, OnboardingStep::permissions,
                                         OnboardingStep::microphone, OnboardingStep::speechModel,
                                         OnboardingStep::shortcut, OnboardingStep::tryIt, OnboardingStep::completion}));
    EXPECT_EQ(flow.stepIndex(), 0u);
    EXPECT_EQ(flow.currentStep(), OnboardingStep::welcome);
    EXPECT_EQ(flow.tryItText(), "");
}

TEST(OnboardingFlowModel, AdvancesAndGoesBackWithinTheSteps)
{
    OnboardingFlowModel flow;
    flow.goBack();
    EXPECT_EQ(flow.stepIndex(), 0u) << "back on the first step stays there";

    std::vector<OnboardingStep> visited{flow.currentStep()};
    // Eight advances from index 0 are two more than the six steps needed to reach completion, so
    // the last two test the clamp at index 6.
    for (int i = 0; i < 8; ++i) {
        flow.advance();
        visited.push_back(flow.currentStep());
    }
    EXPECT_EQ(flow.stepIndex(), 6u) << "on past the last step stays there";
    // The first seven visited steps must match steps() in order: no step is skipped and none is
    // repeated on the way.
    EXPECT_EQ(std::vector(visited.begin(), visited.begin() + 7), flow.steps());
    EXPECT_EQ(visited.back(), OnboardingStep::completion);

    flow.goBack();
    EXPECT_EQ(flow.currentStep(), OnboardingStep::tryIt);
    flow.setStepIndex(1);
    flow.skipToEnd();
    EXPECT_EQ(flow.stepIndex(), 6u);
}

TEST(OnboardingFlowModel, AnIndexPastTheEndShowsTheLastStep)
{
    OnboardingFlowModel flow;
    // Each case sets a raw index, then calls one operation through a member pointer. A raw index
    // of 9 survives setStepIndex, and goBack from it gives 8, which is still past the end. advance
    // from the size_t maximum gives 6 without wrapping. skipToEnd from 9 also gives 6.
    const struct {
        std::size_t index;
        void (OnboardingFlowModel::*operation)();
        std::size_t indexAfter;
    } cases[] = {
        {7, &OnboardingFlowModel::advance, 6},
        {std::numeric_limits<std::size_t>::max(), &OnboardingFlowModel::advance, 6},
        {9, &OnboardingFlowModel::goBack, 8},
        {9, &OnboardingFlowModel::skipToEnd, 6},
    };
    for (const auto& c : cases) {
        flow.setStepIndex(c.index);
        // Before the operation runs, any index past 6 already reads as the completion step.
        EXPECT_EQ(flow.currentStep(), OnboardingStep::completion) << c.index;
        (flow.*c.operation)();
        EXPECT_EQ(flow.stepIndex(), c.indexAfter) << c.index;
        EXPECT_EQ(flow.currentStep(), OnboardingStep::completion) << c.index;
    }
}

TEST(OnboardingFlowModel, PublishesItsIndexAndTryOutText)
{
    OnboardingFlowModel flow;
    std::vector<std::size_t> indexes;
    std::vector<std::string> texts;
    const auto indexSubscription = flow.observeStepIndex([&](const std::size_t& index) { indexes.push_back(index); });
    const auto textSubscription = flow.observeTryItText([&](const std::string& text) { texts.push_back(text); });

    flow.advance();
    flow.goBack();
    flow.goBack(); // no change, no notification
    flow.setTryItText(flow.tryItText() + "こんにちは");
    flow.setTryItText(flow.tryItText() + "、世界");

    // Only the first goBack changes the index, so it is published. The second goBack finds index 0
    // and publishes nothing.
    EXPECT_EQ(indexes, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(texts, (std::vector<std::string>{"こんにちは", "こんにちは、世界"}));
}

} // namespace
} // namespace orvane::app
