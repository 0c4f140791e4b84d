#pragma once

#include "platform/curl/CurlHttpClient.h"
#include "platform/SpeechRecognizer.h"
#include "platform/speechserver/SilencePhrases.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/TranscriptionApi.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace orvane::platform {

// The speech recogniser of a speech server that speaks the transcription API (TranscriptionApi)
// at an http(s) address of SpeechServerSettings, run by the user with the model of their choice:
//
// - The transcriber is available when such an address is set up and a GET of it is answered
//   with any HTTP status (isTranscriberAvailable, a status query). A transcription does not ask
//   (startTellsAvailability): its own requests are the check, so a dictation makes no other.
//   The one locale is "ja-JP"; the model counts as installed and no installation is offered.
// - An analyzer's `start` fails with SpeechServerUnavailable(noServerAddress) when no such
//   address is set up, and otherwise contacts nobody. Its input (in `audioFormat`) goes out as
//   WAV files, one request each, and each answer's text becomes one final result (none when it is
//   empty), in the order of the audio whatever the order of the answers:
//   - whole at the end of the input, as one request (Options::sendsPiecesAtPauses false), or
//   - in pieces cut at the pauses (base::VoiceActivitySegmenter), each sent as soon as its pause
//     ends it, while the input goes on; the last piece at the end of the input.
//   Audio without speech is never sent, and a transcript that is one of the silence phrases of
//   audio with marginal speech (SilencePhrases) is dropped.
// - A connection not made within connectTimeLimit fails as serverNotAnswering; an HTTP error
//   status or a broken exchange as serverFailed; an answer without a transcript as
//   malformedAnswer; and when an answer has not come within the answer time limit plus the
//   length of its audio, the request is given up as answerTimedOut: the backstop for a server
//   that took the audio and hung. The first failure ends the other requests and the results.
// - Cancelling (the analyzer's, or the finalizing task's) ends every request at once, and so does
//   the client's shutdown.
//
// The settings are read at every availability check and every `start`. Any thread; the requests
// run on the client's thread, the cutting on the executor of the task that starts the analyzer.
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

    struct Options {
        // Whether a transcription goes out in pieces cut at its pauses (streaming timing) rather
        // than whole at its end; asked at every `start`. None: whole.
        std::function<bool()> sendsPiecesAtPauses{};
        SilencePhrases silencePhrases{};
        // Replaces answerTimeLimit (for tests).
        std::chrono::milliseconds answerLimit{answerTimeLimit};
    };

    // Throws std::invalid_argument without a settings source.
    TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client, Options options);
    TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client);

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
    std::shared_ptr<const Options> options_;
};

} // namespace orvane::platform
