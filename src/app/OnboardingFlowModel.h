#pragma once

#include "app/OnboardingStep.h"
#include "async/Published.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::app {

// Where the onboarding wizard stands, and the text of its try-out field, published for the view.
// The index may be set past the last step (the view then shows the last one), never before the
// first. Main thread only.
class OnboardingFlowModel {
public:
    // At the first step, with an empty try-out text.
    OnboardingFlowModel();
    OnboardingFlowModel(const OnboardingFlowModel&) = delete;
    OnboardingFlowModel& operator=(const OnboardingFlowModel&) = delete;

    // Every step in declaration order; fixed.
    [[nodiscard]] const std::vector<OnboardingStep>& steps() const noexcept { return steps_; }

    [[nodiscard]] std::size_t stepIndex() const noexcept { return stepIndex_.get(); }
    void setStepIndex(std::size_t index) { stepIndex_.set(index); }
    [[nodiscard]] async::Subscription observeStepIndex(std::function<void(const std::size_t&)> observer);

    [[nodiscard]] const std::string& tryItText() const noexcept { return tryItText_.get(); }
    void setTryItText(std::string text) { tryItText_.set(std::move(text)); }
    [[nodiscard]] async::Subscription observeTryItText(std::function<void(const std::string&)> observer);

    // The step at the index, or the last step when the index is past it.
    [[nodiscard]] OnboardingStep currentStep() const noexcept;

    // One step on, staying at the last.
    void advance();
    // One step back, staying at the first.
    void goBack();
    // To the last step.
    void skipToEnd();

private:
    [[nodiscard]] std::size_t lastIndex() const noexcept { return steps_.size() - 1; }

    const std::vector<OnboardingStep> steps_;
    async::Published<std::size_t> stepIndex_{0};
    async::Published<std::string> tryItText_;
};

} // namespace orvane::app
