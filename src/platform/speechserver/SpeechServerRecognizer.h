#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/speechserver/SpeechServerProtocol.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/WebSocketClient.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace orvane::platform {

// The speech recogniser of a local streaming speech server that speaks the Vosk server's
// WebSocket protocol (SpeechServerProtocol), run by the user with the Japanese model of their
// choice. Nothing can be shipped or downloaded here, so:
//
// - The transcriber is available when a server is set up (SpeechServerSettings) and its
//   WebSocket handshake succeeds: isTranscriberAvailable, a status query, opens and closes one
//   connection at every call. A transcription does not ask (startTellsAvailability): the
//   connection its analyzer opens is the check, so a dictation makes one connection. The one
//   locale is "ja-JP", which every Japanese locale is equivalent to. The model counts as
//   installed, and no installation is ever offered.
// - An analyzer holds one connection: `start` connects and sends the configuration, or fails
//   with SpeechServerUnavailable when no address is set up or the server does not answer within
//   connectTimeLimit. Each block of input goes out as one binary frame (in `audioFormat`), and
//   the server's answers come out of the transcriber as results, without the spaces between
//   Japanese words. Repeated tentative results are reported once, and an empty final result
//   only when it replaces a tentative one.
// - Finalizing sends the end of the audio and waits for the answer to it, the last final result
//   (or for the server to close the connection after it). A server silent for
//   finalResultTimeLimit fails it with SpeechServerError::finalResultTimedOut; the limit starts
//   again at every answer, so a server that is still working through the audio is not cut off.
// - Cancelling drops the connection at once.
//
// Errors after the start are SpeechServerError cases. The settings are read at every
// availability check and every `start`, from the callers' threads. An analyzer's reading and
// writing run as tasks on the executor of the task that starts it; the client's thread does the
// network I/O. Any thread.
class SpeechServerRecognizer final : public SpeechRecognizer {
public:
    using SettingsSource = std::function<SpeechServerSettings()>;

    static constexpr AudioFormat audioFormat = SpeechServerProtocol::audioFormat;
    static constexpr std::string_view supportedLocaleIdentifier = "ja-JP";
    // For name resolution, connection and handshake; a local server answers in milliseconds.
    static constexpr std::chrono::seconds connectTimeLimit{2};
    static constexpr std::chrono::seconds finalResultTimeLimit{5};

    // Throws std::invalid_argument without a settings source.
    SpeechServerRecognizer(SettingsSource settings, WebSocketClient client);

    async::Task<bool> isTranscriberAvailable() override;
    [[nodiscard]] bool startTellsAvailability() const noexcept override { return true; }
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override;
    [[nodiscard]] std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale,
                                                                    SpeechTranscriberOptions options) override;
    async::Task<SpeechAssetStatus> assetStatus(std::shared_ptr<SpeechTranscriber> transcriber) override;
    async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> assetInstallationRequest(
        std::shared_ptr<SpeechTranscriber> transcriber) override;
    [[nodiscard]] std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;

private:
    SettingsSource settings_;
    WebSocketClient client_;
};

} // namespace orvane::platform
