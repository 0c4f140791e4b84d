#pragma once

#include "app/OnboardingStep.h"
#include "app/PermissionState.h"
#include "speech/SpeechModelStatus.h"

#include <string_view>

namespace orvane::app {

// Whether the onboarding lets the user leave `step` forward: always, except on the permissions
// (both granted), the speech model (installed) and the try-out (some text other than white space
// and line breaks). Skipping to the end asks nothing of this.
[[nodiscard]] bool canContinue(OnboardingStep step, PermissionState microphone, PermissionState accessibility,
                               speech::SpeechModelStatus modelStatus, std::string_view tryItText);

} // namespace orvane::app
