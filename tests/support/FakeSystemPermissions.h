#pragma once

#include "platform/SystemPermissions.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::testing {

// The system's permissions as the test sets them. Microphone requests wait until the test
// answers them (`answerMicrophoneRequests`, from any thread); the prompt and opened settings
// panes are counted and recorded, and so are the accessibility reads. By default the trust can
// change and every anchor opens the system's own settings.
class FakeSystemPermissions final : public platform::SystemPermissions {
public:
    struct OpenedSettings {
        std::string anchor;
        std::string address;
        friend bool operator==(const OpenedSettings&, const OpenedSettings&) = default;
    };

    platform::MicrophoneAuthorizationStatus microphoneStatus = platform::MicrophoneAuthorizationStatus::notDetermined;
    bool accessibilityTrusted = false;
    bool accessibilityTrustCanChange = true;
    // What privacySettingsOpener answers for each anchor not listed: the system's settings.
    std::map<std::string, std::optional<std::string>, std::less<>> openers;

    [[nodiscard]] platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override
    {
        return microphoneStatus;
    }

    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override
    {
        pendingRequests_.push_back(std::move(completion));
    }

    [[nodiscard]] bool isAccessibilityTrusted() const override
    {
        ++accessibilityReads_;
        return accessibilityTrusted;
    }

    [[nodiscard]] bool canAccessibilityTrustChange() const override { return accessibilityTrustCanChange; }

    bool isAccessibilityTrustedPrompting() override
    {
        ++promptCount_;
        return accessibilityTrusted;
    }

    void openPrivacySettings(std::string_view anchor, std::string_view address) override
    {
        opened_.push_back({std::string(anchor), std::string(address)});
    }

    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view anchor) const override
    {
        const auto found = openers.find(anchor);
        return found == openers.end() ? std::optional<std::string>("") : found->second;
    }

    // Sets the status the user's answer leads to and calls every waiting completion.
    void answerMicrophoneRequests(platform::MicrophoneAuthorizationStatus status)
    {
        microphoneStatus = status;
        auto pending = std::exchange(pendingRequests_, {});
        for (auto& completion : pending) completion(status == platform::MicrophoneAuthorizationStatus::authorized);
    }

    [[nodiscard]] std::size_t pendingMicrophoneRequests() const noexcept { return pendingRequests_.size(); }
    [[nodiscard]] int promptCount() const noexcept { return promptCount_; }
    [[nodiscard]] int accessibilityReads() const noexcept { return accessibilityReads_; }
    [[nodiscard]] const std::vector<OpenedSettings>& openedSettings() const noexcept { return opened_; }

private:
    std::vector<std::function<void(bool)>> pendingRequests_;
    int promptCount_ = 0;
    mutable int accessibilityReads_ = 0;
    std::vector<OpenedSettings> opened_;
};

} // namespace orvane::testing
