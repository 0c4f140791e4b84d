#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// The system's answer about microphone access, with the values the platform reports. An adapter
// may pass on a value outside the named ones (a newer system's status); readers treat it as a
// refusal.
enum class MicrophoneAuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// The two permissions dictation needs from the system: access to the microphone, and the trust
// that lets the program watch the keyboard and post keyboard events into other applications
// (accessibility). A platform without such a permission reports it as granted.
//
// Threads: called on the main thread, which reads the two states every few seconds: they answer
// from what the adapter already knows and never wait for another process. The completion of
// requestMicrophoneAccess may run on any thread.
class SystemPermissions {
public:
    virtual ~SystemPermissions() = default;

    [[nodiscard]] virtual MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const = 0;

    // Asks for microphone access, which may show the system's permission dialog, and calls
    // `completion` exactly once, on any thread, when the system has answered.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;

    // Whether the process is trusted for accessibility, asking nobody.
    [[nodiscard]] virtual bool isAccessibilityTrusted() const = 0;

    // Whether the trust can change while the process runs (the user grants it in the system
    // settings, after a prompt). Where it cannot, asking again tells nothing new and there is
    // nothing to prompt for.
    [[nodiscard]] virtual bool canAccessibilityTrustChange() const = 0;

    // The same question, letting the system show its prompt that offers to open the
    // accessibility settings when the process is not trusted. Returns at once; the user answers
    // later, in the settings.
    virtual bool isAccessibilityTrustedPrompting() = 0;

    // Opens the system settings at the privacy pane named by `anchor` ("Privacy_Microphone",
    // "Privacy_Accessibility"). `address` is the pane's settings address, already checked to be
    // a valid address, for platforms that open settings by address; where addresses mean
    // nothing the adapter chooses what to open by `anchor`.
    virtual void openPrivacySettings(std::string_view anchor, std::string_view address) = 0;

    // What openPrivacySettings would open for `anchor` now: nullopt when it would open nothing;
    // otherwise the name of the tool it starts, for the button that opens it, or an empty name
    // when it opens the system's own settings.
    [[nodiscard]] virtual std::optional<std::string> privacySettingsOpener(std::string_view anchor) const = 0;

protected:
    SystemPermissions() = default;
    SystemPermissions(const SystemPermissions&) = default;
    SystemPermissions& operator=(const SystemPermissions&) = default;
};

} // namespace orvane::platform
