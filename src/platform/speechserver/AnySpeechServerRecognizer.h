#pragma once

#include "platform/curl/CurlHttpClient.h"
#include "platform/SpeechRecognizer.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/TranscriptionServerRecognizer.h"
#include "platform/speechserver/WebSocketClient.h"

#include <functional>
#include <memory>

namespace orvane::platform {

// The recogniser of whichever kind of speech server the settings' address names: a ws://
// address is a streaming server (SpeechServerRecognizer), an http(s):// one a transcription
// server (TranscriptionServerRecognizer). No usable address counts as the streaming kind, whose
// start then says that none is set up. The settings are read once for every availability check
// and once for every transcriber, whose model and analyzer use what was read then: a change of
// the settings in the middle of a transcription cannot mix the kinds. Any thread.
class AnySpeechServerRecognizer final : public SpeechRecognizer {
public:
    using SettingsSource = std::function<SpeechServerSettings()>;

    // Throws std::invalid_argument without a settings source. `transcription` goes to the
    // transcription server's recogniser.
    AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient, CurlHttpClient httpClient,
                              TranscriptionServerRecognizer::Options transcription);
    AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient, CurlHttpClient httpClient);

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
    // The recogniser of the kind the settings read now name, held to them.
    [[nodiscard]] std::shared_ptr<SpeechRecognizer> current() const;

    SettingsSource settings_;
    WebSocketClient webSocketClient_;
    CurlHttpClient httpClient_;
    TranscriptionServerRecognizer::Options transcription_;
};

} // namespace orvane::platform
