#pragma once

#include <array>

namespace orvane::app {

// The steps of the onboarding wizard, in the order it shows them.
enum class OnboardingStep {
    welcome,
    permissions,
    microphone,
    speechModel,
    shortcut,
    tryIt,
    completion,
};

// Every step, in declaration order.
inline constexpr std::array<OnboardingStep, 7> allOnboardingSteps{
    OnboardingStep::welcome,  OnboardingStep::permissions, OnboardingStep::microphone, OnboardingStep::speechModel,
    OnboardingStep::shortcut, OnboardingStep::tryIt,       OnboardingStep::completion,
};

} // namespace orvane::app
