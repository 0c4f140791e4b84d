#pragma once

#include "platform/SystemPermissions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// The permissions of the Linux desktop. Accessibility asks nobody: the process is trusted when the
// X server offers what posting and watching keys needs (isX11InputTrusted()), which stays so for
// the server's life: the trust cannot change, and no prompt exists, so the prompting question
// answers the same. The microphone half belongs to the audio adapter and is passed in.
//
// The privacy settings: "Privacy_Microphone" opens the first sound settings tool found on PATH
// (`soundSettingsTools`), started on its own in the background; without one, and for
// "Privacy_Accessibility" (there is nothing to grant), nothing opens. Main thread; the
// microphone request's completion comes from wherever the audio adapter calls it.
class LinuxSystemPermissions final : public SystemPermissions {
public:
    // The audio adapter's answers about microphone access.
    struct MicrophoneAuthorization {
        std::function<MicrophoneAuthorizationStatus()> status;
        // Asks for access; calls its argument exactly once, on any thread, with the answer.
        std::function<void(std::function<void(bool granted)>)> request;
    };

    // A sound settings tool: the name a button shows, and the program's name and its arguments.
    struct SoundSettingsTool {
        std::string name;
        std::vector<std::string> arguments;
    };

    // Sound settings tools, in the order they are looked for.
    static const std::vector<SoundSettingsTool> soundSettingsTools;

    LinuxSystemPermissions(MicrophoneAuthorization microphone, bool accessibilityTrusted);

    [[nodiscard]] MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    [[nodiscard]] bool isAccessibilityTrusted() const override { return accessibilityTrusted_; }
    [[nodiscard]] bool canAccessibilityTrustChange() const override { return false; }
    bool isAccessibilityTrustedPrompting() override { return accessibilityTrusted_; }
    void openPrivacySettings(std::string_view anchor, std::string_view address) override;
    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view anchor) const override;

    // The program `name` on PATH; empty when it is not there (or PATH is unset).
    [[nodiscard]] static std::filesystem::path findOnPath(const std::string& name);

private:
    struct FoundTool {
        const SoundSettingsTool* tool;
        std::filesystem::path program;
    };
    // The first sound settings tool on PATH for `anchor`; nullopt for another anchor or none.
    [[nodiscard]] static std::optional<FoundTool> findSettingsTool(std::string_view anchor);

    MicrophoneAuthorization microphone_;
    bool accessibilityTrusted_;
};

} // namespace orvane::platform
