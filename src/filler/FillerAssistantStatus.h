#pragma once

#include <optional>

namespace orvane::filler {

// Why the on-device language model cannot judge contextual fillers on this machine.
enum class FillerAssistantUnavailableReason {
    deviceNotEligible,           // the machine cannot run the model
    appleIntelligenceNotEnabled, // the user has not switched the system's on-device model on
    modelNotReady,               // the model is not downloaded or not ready yet
    unsupportedLanguage,         // the model does not support Japanese
    modelNotFound,               // the language-model server does not have the model set up
    noModelLoaded,               // the language-model server has no model loaded
};

// Whether contextual fillers can be judged: available, or unavailable for a reason.
class FillerAssistantStatus {
public:
    [[nodiscard]] static constexpr FillerAssistantStatus available() noexcept { return FillerAssistantStatus(); }
    [[nodiscard]] static constexpr FillerAssistantStatus unavailable(FillerAssistantUnavailableReason reason) noexcept
    {
        return FillerAssistantStatus(reason);
    }

    [[nodiscard]] constexpr bool isAvailable() const noexcept { return !reason_; }
    // The reason when unavailable, nullopt when available.
    [[nodiscard]] constexpr std::optional<FillerAssistantUnavailableReason> unavailableReason() const noexcept
    {
        return reason_;
    }

    friend constexpr bool operator==(const FillerAssistantStatus&, const FillerAssistantStatus&) = default;

private:
    constexpr FillerAssistantStatus() noexcept = default;
    explicit constexpr FillerAssistantStatus(FillerAssistantUnavailableReason reason) noexcept : reason_(reason) {}

    std::optional<FillerAssistantUnavailableReason> reason_;
};

} // namespace orvane::filler
