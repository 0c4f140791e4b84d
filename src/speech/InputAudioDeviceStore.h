#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/AudioDevices.h"
#include "platform/UserDefaults.h"
#include "speech/InputAudioDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::speech {

// The machine's microphones and the one the user chose. The list follows the system's device
// changes; the choice is kept under "input.microphone.uid" in the user defaults, where the
// capture reads it at the start of every dictation. A device that disappears stays chosen: the
// capture then records from the default input until it returns or the user picks another.
//
// Lives on the main thread: its published fields change only there, and device changes reported
// on other threads are applied by a job on the main executor, which holds the store weakly.
class InputAudioDeviceStore : public std::enable_shared_from_this<InputAudioDeviceStore> {
    // Only `create` constructs, so that the change observer can hold the store weakly.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    static constexpr std::string_view selectionDefaultsKey = "input.microphone.uid";

    // Reads the stored choice (and stores it back), lists the devices, and on first launch (no
    // choice stored) makes the system's default input the stored choice; then observes changes.
    // The executor (the main thread's) must outlive the store.
    [[nodiscard]] static std::shared_ptr<InputAudioDeviceStore> create(std::shared_ptr<platform::AudioDevices> system,
                                                                      std::shared_ptr<platform::UserDefaults> defaults,
                                                                      async::Executor& mainExecutor);
    InputAudioDeviceStore(PrivateTag, std::shared_ptr<platform::AudioDevices> system,
                          std::shared_ptr<platform::UserDefaults> defaults, async::Executor& mainExecutor);
    InputAudioDeviceStore(const InputAudioDeviceStore&) = delete;
    InputAudioDeviceStore& operator=(const InputAudioDeviceStore&) = delete;

    // The input devices, in the system's order.
    [[nodiscard]] async::Published<std::vector<InputAudioDevice>>& devices() noexcept { return devices_; }
    // The chosen device's uid, when there is a choice.
    [[nodiscard]] async::Published<std::optional<std::string>>& selectedDeviceUID() noexcept { return selectedDeviceUID_; }

    // Lists the devices afresh; the choice is left alone.
    void refreshDevices();
    // Makes `uid` the choice and stores it.
    void selectDevice(std::string uid);

    // A fresh list of the input devices: devices without input channels or without a uid are
    // left out, and a device without a name is listed under its uid. Callable from any thread.
    [[nodiscard]] static std::vector<InputAudioDevice> inputDevices(const platform::AudioDevices& system);
    // The input devices among `descriptions` (one enumeration), by the same rules.
    [[nodiscard]] static std::vector<InputAudioDevice> inputDevices(
        std::vector<platform::AudioDeviceDescription> descriptions);
    // The objectID of the first input device whose uid equals `uid` exactly.
    [[nodiscard]] static std::optional<std::uint32_t> deviceObjectID(const platform::AudioDevices& system,
                                                                    std::string_view uid);
    // The uid of the system's default input, when there is one.
    [[nodiscard]] static std::optional<std::string> defaultInputDeviceUID(const platform::AudioDevices& system);

private:
    void storeSelection();
    void observeDeviceChanges();

    const std::shared_ptr<platform::AudioDevices> system_;
    const std::shared_ptr<platform::UserDefaults> defaults_;
    async::Executor& mainExecutor_;
    async::Published<std::vector<InputAudioDevice>> devices_;
    async::Published<std::optional<std::string>> selectedDeviceUID_;
    async::Subscription deviceChanges_;
};

} // namespace orvane::speech
