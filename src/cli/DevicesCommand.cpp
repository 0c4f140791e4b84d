// orvane devices: the microphones the sound server offers, its default one and the stored choice.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/MicrophoneInput.h"
#include "platform/posix/PlistUserDefaults.h"
#include "speech/InputAudioDeviceStore.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace orvane::cli {

namespace {

using platform::PulseConnection;
using speech::InputAudioDeviceStore;

// An absent value becomes JSON null rather than an empty string.
nlohmann::ordered_json optionalText(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    arguments.finish();

    const MicrophoneInput input;
    // Stops unless the sound server accepted this program; a refusal and a server that cannot be
    // reached get different messages.
    switch (input.admission()) {
    case PulseConnection::Admission::accepted:
        break;
    case PulseConnection::Admission::refused:
        std::cerr << "orvane devices: the sound server refused this program\n";
        return exitFailure;
    case PulseConnection::Admission::unknown:
        std::cerr << "orvane devices: no sound server could be reached\n";
        return exitFailure;
    }

    // One enumeration gives both the list and the channel counts.
    const auto descriptions = input.devices()->devices();
    // No answer from the server.
    if (!descriptions) {
        std::cerr << "orvane devices: the sound server did not answer\n";
        return exitFailure;
    }
    auto devices = nlohmann::ordered_json::array();
    // Devices are listed in the order inputDevices gives them.
    for (const auto& device : InputAudioDeviceStore::inputDevices(*descriptions)) {
        // Looked up by object ID in the full enumeration; a device with no match reports 0
        // channels.
        std::uint32_t channels = 0;
        for (const auto& description : *descriptions)
            if (description.objectID == device.objectID) channels = description.inputChannelCount;
        devices.push_back({{"uid", device.uid}, {"name", device.name}, {"channels", channels}});
    }
    // The stored choice is read from the standard settings file and printed as it is, whether or
    // not that device is present now.
    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    const nlohmann::ordered_json listing{
        {"devices", std::move(devices)},
        {"default", optionalText(InputAudioDeviceStore::defaultInputDeviceUID(*input.devices()))},
        {"selected", optionalText(defaults.string(InputAudioDeviceStore::selectionDefaultsKey))},
    };
    // Device names come from the server; a broken byte must not cost the whole listing.
    std::cout << listing.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return exitSuccess;
}

} // namespace

extern const Command devicesCommand{
    "devices",
    "orvane devices                the sound server's microphones, its default one and the stored\n"
    "                              choice, as JSON",
    run,
};

} // namespace orvane::cli
