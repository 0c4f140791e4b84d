#pragma once

#include "platform/speechserver/SpeechServerAddress.h"
#include "platform/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Which speech server recognises speech, kept in the user-defaults store:
//   "speech.server.endpoint"  the server's address (SpeechServerAddress), whose scheme tells the
//                             protocol; absent: ws://127.0.0.1:2700, the usual port of streaming
//                             servers on this machine; an empty string switches the server off.
//   "speech.server.model"     the model a transcription server is asked for; absent or empty:
//                             whisper-1, which servers with one model take for it.
// Without a change by the user only this machine's loopback interface is contacted, so audio
// stays on the machine unless the user names another host.
struct SpeechServerSettings {
    static constexpr std::string_view endpointKey = "speech.server.endpoint";
    static constexpr std::string_view modelKey = "speech.server.model";
    static constexpr std::string_view defaultEndpoint = "ws://127.0.0.1:2700";
    static constexpr std::string_view defaultModel = "whisper-1";

    // The address as stored; empty when the server is switched off.
    std::string endpoint{defaultEndpoint};
    // As stored; empty when none is.
    std::string model{};

    friend bool operator==(const SpeechServerSettings&, const SpeechServerSettings&) = default;

    // The stored settings. A value that is not text counts as an unusable address, or as no model.
    [[nodiscard]] static SpeechServerSettings load(const UserDefaults& defaults);

    // The server to contact, or nothing when none is set up or the address is not usable.
    [[nodiscard]] std::optional<SpeechServerAddress> address() const;

    // The model to ask a transcription server for.
    [[nodiscard]] std::string modelToRequest() const { return model.empty() ? std::string(defaultModel) : model; }
};

} // namespace orvane::platform
