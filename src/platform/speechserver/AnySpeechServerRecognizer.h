#pragma once

#include "platform/curl/CurlHttpClient.h"
#include "platform/SpeechRecognizer.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/WebSocketClient.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orvane::platform {

// The recogniser of whichever kind of speech server the settings' address names: a ws://
// address is a streaming server (SpeechServerRecognizer), an http(s):// one a transcription
// server (TranscriptionServerRecognizer). No usable address counts as the streaming kind, whose
// start then says that none is set up. The kind is read at every availability check and
// whenever a transcriber is made; a transcriber's model and analyzer are those of its kind.
// Any thread.
class AnySpeechServerRecognizer final : public SpeechRecognizer {
public:
    using SettingsSource = std::function<SpeechServerSettings()>;

    // Throws std::invalid_argument without a settings source. `answerLimit` replaces the
    // transcription server's answer time limit (for tests).
    AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient, CurlHttpClient httpClient,
                              std::chrono::milliseconds answerLimit);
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
    [[nodiscard]] std::shared_ptr<SpeechRecognizer> current() const;

    SettingsSource settings_;
    std::shared_ptr<SpeechRecognizer> streaming_;
    std::shared_ptr<SpeechRecognizer> transcription_;
};

} // namespace orvane::platform
