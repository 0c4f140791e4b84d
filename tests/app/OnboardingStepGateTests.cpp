// When the onboarding lets the user leave a step forward.
#include "app/OnboardingStepGate.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvane::app {
namespace {

using speech::SpeechModelStatus;

TEST(OnboardingStepGate, OnlyPermissionsSpeechModelAndTryOutHoldTheUserBack)
{
    constexpr auto granted = PermissionState::authorized;
    constexpr auto open = PermissionState::notDetermined;
    constexpr auto denied = PermissionState::denied;
    const struct {
        OnboardingStep step;
        PermissionState microphone;
        PermissionState accessibility;
        SpeechModelStatus modelStatus;
        std::string_view tryItText;
        bool canContinue;
    } cases[] = {
        // Nothing to wait for, whatever the rest of the machine is like.
        {OnboardingStep::welcome, denied, open, SpeechModelStatus::unsupported, "", true},
        {OnboardingStep::microphone, denied, open, SpeechModelStatus::unsupported, "", true},
        {OnboardingStep::shortcut, denied, open, SpeechModelStatus::unsupported, "", true},
        {OnboardingStep::completion, denied, open, SpeechModelStatus::unsupported, "", true},
        // Both permissions, and only they.
        {OnboardingStep::permissions, granted, granted, SpeechModelStatus::unsupported, "", true},
        {OnboardingStep::permissions, granted, open, SpeechModelStatus::installed, "x", false},
        {OnboardingStep::permissions, denied, granted, SpeechModelStatus::installed, "x", false},
        {OnboardingStep::permissions, open, open, SpeechModelStatus::installed, "x", false},
        // An installed model, and only that.
        {OnboardingStep::speechModel, open, open, SpeechModelStatus::installed, "", true},
        {OnboardingStep::speechModel, granted, granted, SpeechModelStatus::unsupported, "x", false},
        {OnboardingStep::speechModel, granted, granted, SpeechModelStatus::supported, "x", false},
        {OnboardingStep::speechModel, granted, granted, SpeechModelStatus::downloading, "x", false},
        // Some visible text: white space and line breaks of any script do not count.
        {OnboardingStep::tryIt, granted, granted, SpeechModelStatus::installed, "", false},
        {OnboardingStep::tryIt, granted, granted, SpeechModelStatus::installed, " \n\t\u3000 ", false},
        {OnboardingStep::tryIt, granted, granted, SpeechModelStatus::installed, " あ\n", true},
        {OnboardingStep::tryIt, denied, open, SpeechModelStatus::unsupported, "x", true},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        EXPECT_EQ(canContinue(c.step, c.microphone, c.accessibility, c.modelStatus, c.tryItText), c.canContinue)
            << "case " << index;
    }
}

} // namespace
} // namespace orvane::app
