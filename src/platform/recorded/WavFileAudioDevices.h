#pragma once

#include "platform/AudioDevices.h"

#include <cstdint>
#include <string>

namespace orvane::platform {

// The devices of a machine whose only microphone is a sound file: one input device, the
// default, whose uid is the file's path and whose name is the file's name. It never changes.
class WavFileAudioDevices final : public AudioDevices {
public:
    // The object id of the file's device.
    static constexpr std::uint32_t fileDeviceID = 1;

    WavFileAudioDevices(std::string path, std::uint32_t channelCount);

    [[nodiscard]] std::optional<std::vector<AudioDeviceDescription>> devices() const override;
    [[nodiscard]] std::optional<std::string> defaultInputDeviceUID() const override { return path_; }
    [[nodiscard]] async::Subscription observeChanges(std::function<void()>) override { return {}; }

private:
    std::string path_;
    std::uint32_t channelCount_;
};

} // namespace orvane::platform
