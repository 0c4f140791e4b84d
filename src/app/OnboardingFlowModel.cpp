/*
 * Keeps the wizard's position in a published index that is clamped only when read, so the index
 * may sit past the last step while `currentStep` shows the last one.
 */
#include "app/OnboardingFlowModel.h"

#include <algorithm>
#include <utility>

namespace orvane::app {

OnboardingFlowModel::OnboardingFlowModel() : steps_(allOnboardingSteps.begin(), allOnboardingSteps.end()) {}

async::Subscription OnboardingFlowModel::observeStepIndex(std::function<void(const std::size_t&)> observer)
{
    return stepIndex_.observe(std::move(observer));
}

async::Subscription OnboardingFlowModel::observeTryItText(std::function<void(const std::string&)> observer)
{
    return tryItText_.observe(std::move(observer));
}

OnboardingStep OnboardingFlowModel::currentStep() const noexcept
{
    return steps_[std::min(stepIndex(), lastIndex())];
}

// From any index at or past the last, for example 9 with seven steps, this sets 6.
void OnboardingFlowModel::advance()
{
    // Compared before adding, so that no index, however far past the end, wraps around.
    stepIndex_.set(stepIndex() >= lastIndex() ? lastIndex() : stepIndex() + 1);
}

// From 9 this goes to 8, which still shows the last step.
void OnboardingFlowModel::goBack() { stepIndex_.set(stepIndex() == 0 ? 0 : stepIndex() - 1); }

void OnboardingFlowModel::skipToEnd() { stepIndex_.set(lastIndex()); }

} // namespace orvane::app
