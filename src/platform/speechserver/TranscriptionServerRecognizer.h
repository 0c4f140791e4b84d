#pragma once

#include "platform/curl/CurlHttpClient.h"
#include "platform/SpeechRecognizer.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/TranscriptionApi.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace orvane::platform {

// The speech recogniser of a speech server that speaks the transcription API (TranscriptionApi)
// at an http(s) address of SpeechServerSettings, run by the user with the model of their choice:
//
// - The transcriber is available when such an address is set up and a GET of it is answered
//   with any HTTP status (isTranscriberAvailable, a status query). A transcription does not ask
//   (startTellsAvailability): its own request is the check, so a dictation makes one request.
//   The one locale is "ja-JP"; the model counts as installed and no installation is offered.
// - An analyzer's `start` fails with SpeechServerUnavailable(noServerAddress) when no such
//   address is set up, and otherwise contacts nobody. Finalizing posts all of the input (in
//   `audioFormat`) as one WAV file, unless there is none, and makes the answer's text one final
//   result (none when it is empty). A connection not made within connectTimeLimit fails as
//   serverNotAnswering; an HTTP error status or a broken exchange as serverFailed; an answer
//   without a transcript as malformedAnswer; and when the answer has not come within the
//   answer time limit plus the length of the audio, the request is given up as answerTimedOut:
//   the backstop for a server that took the audio and hung.
// - Cancelling (the analyzer's, or the finalizing task's) ends the request at once, and so does
//   the client's shutdown.
//
// The settings are read at every availability check and every `start`. Any thread; the request
// runs on the client's thread.
class TranscriptionServerRecognizer final : public SpeechRecognizer {
public:
    using SettingsSource = std::function<SpeechServerSettings()>;

    static constexpr AudioFormat audioFormat = TranscriptionApi::audioFormat;
    static constexpr std::string_view supportedLocaleIdentifier = "ja-JP";
    // For name resolution and the TCP connection; a local server answers in milliseconds.
    static constexpr std::chrono::seconds connectTimeLimit{2};
    // The availability check, whole.
    static constexpr std::chrono::seconds probeTimeLimit{2};
    // How long a server may take beyond the length of the audio before it counts as hung: a
    // server slower than the speech itself is of no use for dictation, and the half minute leaves
    // room for loading a model at the first request.
    static constexpr std::chrono::seconds answerTimeLimit{30};

    // Throws std::invalid_argument without a settings source. `answerLimit` replaces
    // answerTimeLimit (for tests).
    TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client,
                                  std::chrono::milliseconds answerLimit = answerTimeLimit);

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
    CurlHttpClient client_;
    std::chrono::milliseconds answerLimit_;
};

} // namespace orvane::platform
