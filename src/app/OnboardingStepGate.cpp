/*
 * Decides, step by step, whether the wizard may go forward, given the permission, model and
 * try-out states.
 */
#include "app/OnboardingStepGate.h"

#include "base/Unicode.h"

namespace orvane::app {

bool canContinue(OnboardingStep step, PermissionState microphone, PermissionState accessibility,
                 speech::SpeechModelStatus modelStatus, std::string_view tryItText)
{
    switch (step) {
    case OnboardingStep::permissions:
        return microphone == PermissionState::authorized && accessibility == PermissionState::authorized;
    case OnboardingStep::speechModel: return modelStatus == speech::SpeechModelStatus::installed;
    // Text made only of spaces and line breaks trims to empty and keeps the step closed.
    case OnboardingStep::tryIt: return !base::trimmingWhitespaceAndNewlines(tryItText).empty();
    case OnboardingStep::welcome:
    case OnboardingStep::microphone:
    case OnboardingStep::shortcut:
    case OnboardingStep::completion: return true;
    }
    // Reached only for a value outside the enumerators.
    return true;
}

} // namespace orvane::app
