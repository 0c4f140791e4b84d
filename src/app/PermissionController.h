#pragma once

#include "app/PermissionState.h"
#include "async/Published.h"
#include "async/Task.h"
#include "platform/SystemPermissions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::app {

// The state of the two permissions dictation needs, the microphone and accessibility, as last
// read from the system, published for the views; asks for them and opens the privacy settings.
// It does not watch the system: its owner calls `refresh` when the state may have changed (at
// start, periodically, when a window is shown).
//
// Accessibility is `authorized` or `notDetermined`, never `denied`: the system does not tell
// whether the user declined.
//
// Main thread only; the published values change only there.
class PermissionController {
public:
    static constexpr std::string_view privacySettingsAddressPrefix =
        "x-apple.systempreferences:com.apple.preference.security?";
    static constexpr std::string_view microphonePrivacyAnchor = "Privacy_Microphone";
    static constexpr std::string_view accessibilityPrivacyAnchor = "Privacy_Accessibility";

    // Both states start `notDetermined`; the owner refreshes at once.
    explicit PermissionController(platform::SystemPermissions& system);
    PermissionController(const PermissionController&) = delete;
    PermissionController& operator=(const PermissionController&) = delete;

    [[nodiscard]] PermissionState microphone() const noexcept { return microphone_.get(); }
    [[nodiscard]] PermissionState accessibility() const noexcept { return accessibility_.get(); }
    [[nodiscard]] async::Subscription observeMicrophone(std::function<void(const PermissionState&)> observer);
    [[nodiscard]] async::Subscription observeAccessibility(std::function<void(const PermissionState&)> observer);

    // Reads both states from the system and publishes them.
    void refresh();

    // Asks the system for microphone access (it may show its dialog) and refreshes once the system
    // has answered; the outcome shows in `microphone`. Never fails. Run it on the main executor;
    // when the controller is gone by the time the system answers, it ends without refreshing.
    async::Task<void> requestMicrophoneAccess();

    // Lets the system show its accessibility prompt, then refreshes at once. The user grants the
    // trust later in the system settings; a later `refresh` picks that up.
    void requestAccessibilityAccess();

    // Opens the privacy settings at the pane `anchor` names (microphonePrivacyAnchor,
    // accessibilityPrivacyAnchor). Nothing opens when the address it makes is not valid.
    void openPrivacySettings(std::string_view anchor);

    // What openPrivacySettings(anchor) would open now, as the system says
    // (SystemPermissions::privacySettingsOpener): nullopt when nothing would, so no button offers
    // it; otherwise the tool's name, empty for the system's own settings.
    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view anchor) const;

    // Asking for accessibility can lead anywhere: the trust can change while the program runs.
    [[nodiscard]] bool canRequestAccessibilityAccess() const { return system_.canAccessibilityTrustChange(); }

    // The microphone state for the system's status: an unknown status counts as a refusal.
    [[nodiscard]] static PermissionState microphoneState(platform::MicrophoneAuthorizationStatus status) noexcept;
    [[nodiscard]] static PermissionState accessibilityState(bool trusted) noexcept;

    // privacySettingsAddressPrefix followed directly by `anchor`, when that forms a valid address
    // (RFC 3986: only characters allowed in a query and a fragment, '%' only before two hex
    // digits); nullopt otherwise.
    [[nodiscard]] static std::optional<std::string> privacySettingsAddress(std::string_view anchor);

private:
    static async::Task<void> askForMicrophoneAccess(std::weak_ptr<const bool> alive, PermissionController* controller);

    platform::SystemPermissions& system_;
    async::Published<PermissionState> microphone_{PermissionState::notDetermined};
    async::Published<PermissionState> accessibility_{PermissionState::notDetermined};
    // Tasks waiting for the system hold it weakly, to learn whether the controller still exists.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace orvane::app
