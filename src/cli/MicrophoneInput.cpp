/*
 * Gives recording commands one PulseAudio connection, shared by the device list, the permission
 * answers and every capture's audio engine. RecordingPermissions passes microphone questions to
 * PulseMicrophoneAuthorization and reports accessibility as trusted, unchangeable and never
 * prompting. admission() blocks the caller on a promise until the connection's callback answers.
 * chosenMicrophoneName resolves the stored device identifier against the inputs present now,
 * falling back to the default input.
 */
#include "cli/MicrophoneInput.h"

#include "platform/pulse/PulseAudioEngine.h"
#include "platform/pulse/PulseMicrophoneAuthorization.h"
#include "speech/InputAudioDeviceStore.h"

#include <future>

namespace orvane::cli {

namespace {

// What a recording command asks of the system: microphone access as the sound server grants
// it. Accessibility does not matter to a command that prints instead of typing.
class RecordingPermissions final : public platform::SystemPermissions {
public:
    // The connection is shared with the device list and the captures, so the microphone answer
    // comes from the same server session.
    explicit RecordingPermissions(std::shared_ptr<platform::PulseConnection> connection)
        : microphone_(std::move(connection))
    {
    }

    [[nodiscard]] platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override
    {
        return microphone_.microphoneAuthorizationStatus();
    }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override
    {
        microphone_.requestMicrophoneAccess(std::move(completion));
    }
    [[nodiscard]] bool isAccessibilityTrusted() const override { return true; }
    // Trust never changes, so callers need not watch for it.
    [[nodiscard]] bool canAccessibilityTrustChange() const override { return false; }
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view) const override
    {
        return std::nullopt;
    }

private:
    platform::PulseMicrophoneAuthorization microphone_;
};

} // namespace

// connection_ is declared first and so is built before the two members that take it.
MicrophoneInput::MicrophoneInput()
    : connection_(std::make_shared<platform::PulseConnection>()),
      devices_(std::make_shared<platform::PulseAudioDevices>(connection_)),
      permissions_(std::make_shared<RecordingPermissions>(connection_))
{
}

platform::PulseConnection::Admission MicrophoneInput::admission() const
{
    // The promise is held through a shared pointer that the callback copies, so it lives until the
    // answer is set, wherever the callback runs.
    auto answer = std::make_shared<std::promise<platform::PulseConnection::Admission>>();
    auto answered = answer->get_future();
    connection_->requestAdmission(
        [answer](platform::PulseConnection::Admission admission) { answer->set_value(admission); });
    // Blocks the calling thread until requestAdmission's callback has set the answer.
    return answered.get();
}

std::shared_ptr<speech::MicrophoneCapture> MicrophoneInput::makeCapture(
    std::shared_ptr<const platform::UserDefaults> defaults, const async::Executor& clock,
    async::Executor& background) const
{
    // Each capture gets its own audio engine on the shared connection, and shares the device list,
    // permissions and defaults.
    return std::make_shared<speech::MicrophoneCapture>(
        speech::MicrophoneCapture::Collaborators{std::make_unique<platform::PulseAudioEngine>(connection_), devices_,
                                                 permissions_, std::move(defaults)},
        clock, background);
}

std::optional<std::string> MicrophoneInput::chosenMicrophoneName(const platform::UserDefaults& defaults) const
{
    // The inputs are listed once, so both lookups below see the same snapshot.
    const auto inputs = speech::InputAudioDeviceStore::inputDevices(*devices_);
    auto uid = defaults.string(speech::InputAudioDeviceStore::selectionDefaultsKey);
    // Yields the name of the input whose uid equals the wanted one; nullopt when nothing is wanted
    // or no input matches.
    const auto present = [&](const std::optional<std::string>& wanted) {
        for (const auto& device : inputs)
            if (wanted && device.uid == *wanted) return std::optional<std::string>(device.name);
        return std::optional<std::string>();
    };
    if (auto name = present(uid)) return name;
    // A stored uid whose device is unplugged falls through to the default input's name; if that is
    // missing too, the result is nullopt.
    return present(speech::InputAudioDeviceStore::defaultInputDeviceUID(*devices_));
}

} // namespace orvane::cli
