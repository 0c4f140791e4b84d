/*
 * Lists the single input device backed by the sound file. Each call builds a fresh one-entry list,
 * with the full path as the uid and the file name as the name: "/tmp/a.wav" is named "a.wav".
 */
#include "platform/recorded/WavFileAudioDevices.h"

#include <filesystem>

namespace orvane::platform {

WavFileAudioDevices::WavFileAudioDevices(std::string path, std::uint32_t channelCount)
    : path_(std::move(path)), channelCount_(channelCount)
{
}

std::optional<std::vector<AudioDeviceDescription>> WavFileAudioDevices::devices() const
{
    return std::vector<AudioDeviceDescription>{
        {fileDeviceID, path_, std::filesystem::path(path_).filename().string(), channelCount_}};
}

} // namespace orvane::platform
