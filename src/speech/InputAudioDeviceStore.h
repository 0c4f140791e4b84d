#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "async/Task.h"
#include "platform/AudioDevices.h"
#include "platform/UserDefaults.h"
#include "speech/InputAudioDevice.h"

#include <atomic>
#include <chrono>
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
// Lives on the main thread: its published fields change only there. The system is asked on the
// background executor, as it may wait for a sound server; the answer is published by a job on
// the main executor, which holds the store weakly. One list is read at a time: one asked for
// while another is being read follows it, and the older answer, stale by then, is dropped.
// Device changes reported on the adapter's thread are gathered into bursts: one list
// `deviceChangeCoalescingWindow` after the first change of a burst, however many followed.
class InputAudioDeviceStore : public std::enable_shared_from_this<InputAudioDeviceStore> {
    // Only `create` constructs, so that the change observer can hold the store weakly.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    static constexpr std::string_view selectionDefaultsKey = "input.microphone.uid";
    // A source's volume being dragged reports a change at every step, a device plugged in a few
    // at once: the changes of this long after the first one of a burst make one list.
    static constexpr std::chrono::milliseconds deviceChangeCoalescingWindow{200};

    // Reads the stored choice (and stores it back), observes changes and lists the devices; on
    // first launch (no choice stored) the system's default input, read with the lists until one
    // is found, becomes the stored choice unless the user has chosen by then. The list is empty
    // until the first answer. The executors (the main thread's, and the one that asks the
    // system) must outlive the store and the lists it starts.
    [[nodiscard]] static std::shared_ptr<InputAudioDeviceStore> create(std::shared_ptr<platform::AudioDevices> system,
                                                                      std::shared_ptr<platform::UserDefaults> defaults,
                                                                      async::Executor& mainExecutor,
                                                                      async::Executor& background);
    InputAudioDeviceStore(PrivateTag, std::shared_ptr<platform::AudioDevices> system,
                          std::shared_ptr<platform::UserDefaults> defaults, async::Executor& mainExecutor,
                          async::Executor& background);
    InputAudioDeviceStore(const InputAudioDeviceStore&) = delete;
    InputAudioDeviceStore& operator=(const InputAudioDeviceStore&) = delete;

    // The input devices, in the system's order.
    [[nodiscard]] async::Published<std::vector<InputAudioDevice>>& devices() noexcept { return devices_; }
    // The chosen device's uid, when there is a choice.
    [[nodiscard]] async::Published<std::optional<std::string>>& selectedDeviceUID() noexcept { return selectedDeviceUID_; }

    // Lists the devices afresh in the background and publishes them; the choice is left alone.
    void refreshDevices();
    // Makes `uid` the choice and stores it.
    void selectDevice(std::string uid);

    // A fresh list of the input devices: devices without input channels or without a uid are
    // left out, and a device without a name is listed under its uid; a system that gives no
    // answer has none. Asks the system: from a background executor.
    [[nodiscard]] static std::vector<InputAudioDevice> inputDevices(const platform::AudioDevices& system);
    // The input devices among `descriptions` (one enumeration), by the same rules.
    [[nodiscard]] static std::vector<InputAudioDevice> inputDevices(
        std::vector<platform::AudioDeviceDescription> descriptions);
    // The objectID of the first input device whose uid equals `uid` exactly. Asks the system.
    [[nodiscard]] static std::optional<std::uint32_t> deviceObjectID(const platform::AudioDevices& system,
                                                                    std::string_view uid);
    // The uid of the system's default input, when there is one. Asks the system.
    [[nodiscard]] static std::optional<std::string> defaultInputDeviceUID(const platform::AudioDevices& system);

private:
    // One answer of the system.
    struct Listing {
        std::vector<InputAudioDevice> devices;
        std::optional<std::string> defaultInputDeviceUID;
    };

    void storeSelection();
    void observeDeviceChanges();
    void startListing();
    static async::Task<void> list(std::weak_ptr<InputAudioDeviceStore> weakSelf, std::uint64_t request,
                                  std::shared_ptr<platform::AudioDevices> system, async::Executor& background,
                                  bool withDefaultInput);

    const std::shared_ptr<platform::AudioDevices> system_;
    const std::shared_ptr<platform::UserDefaults> defaults_;
    async::Executor& mainExecutor_;
    async::Executor& background_;
    async::Published<std::vector<InputAudioDevice>> devices_;
    async::Published<std::optional<std::string>> selectedDeviceUID_;
    // The newest request for a list, and whether one is being read.
    std::uint64_t latestRequest_ = 0;
    bool isListing_ = false;
    // First launch, and neither a default input found nor a choice made yet.
    bool adoptsDefaultInput_ = false;
    // Set on the adapter's thread by the first change of a burst; cleared on the main thread
    // when the burst's list is asked for.
    const std::shared_ptr<std::atomic<bool>> changePending_ = std::make_shared<std::atomic<bool>>(false);
    async::Subscription deviceChanges_;
};

} // namespace orvane::speech
