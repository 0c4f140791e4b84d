#pragma once

#include "platform/curl/CurlHttpClient.h"
#include "platform/SpeechServerSetup.h"
#include "platform/speechserver/WebSocketClient.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <memory>

namespace orvane::platform {

// The speech server of SpeechServerSettings, kept in the user-defaults store. Its check makes one
// short contact of the address's kind: for a ws:// address a WebSocket handshake (refused with an
// ordinary HTTP response: wrongKind), for an http(s):// address a GET answered with any HTTP
// status, except 426 Upgrade Required, the answer of WebSocket servers to plain requests
// (wrongKind).
class UserDefaultsSpeechServerSetup final : public SpeechServerSetup {
public:
    // For the handshake, or the whole GET.
    static constexpr std::chrono::seconds checkTimeLimit{2};

    UserDefaultsSpeechServerSetup(std::shared_ptr<UserDefaults> defaults, WebSocketClient webSocketClient,
                                  CurlHttpClient httpClient);

    [[nodiscard]] std::string address() const override;
    [[nodiscard]] std::string model() const override;
    [[nodiscard]] std::string defaultModel() const override;
    [[nodiscard]] bool isOnThisMachine() const override;
    std::optional<SpeechServerAddressProblem> setAddress(std::string_view address) override;
    void setModel(std::string_view model) override;
    async::Task<SpeechServerStatus> checkStatus() override;

private:
    std::shared_ptr<UserDefaults> defaults_;
    WebSocketClient webSocketClient_;
    CurlHttpClient httpClient_;
};

} // namespace orvane::platform
