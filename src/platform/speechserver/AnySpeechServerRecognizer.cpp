#include "platform/speechserver/AnySpeechServerRecognizer.h"

#include "platform/speechserver/SpeechServerRecognizer.h"
#include "platform/speechserver/TranscriptionServerRecognizer.h"

#include <stdexcept>

namespace orvane::platform {

namespace {

// A transcriber of one kind's recogniser, which keeps that recogniser for its model and analyzer.
class KindTranscriber final : public SpeechTranscriber {
public:
    KindTranscriber(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<SpeechTranscriber> transcriber)
        : recognizer_(std::move(recognizer)), transcriber_(std::move(transcriber))
    {
    }

    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { return transcriber_->nextResult(); }

    [[nodiscard]] SpeechRecognizer& recognizer() const noexcept { return *recognizer_; }
    [[nodiscard]] const std::shared_ptr<SpeechTranscriber>& transcriber() const noexcept { return transcriber_; }

private:
    const std::shared_ptr<SpeechRecognizer> recognizer_;
    const std::shared_ptr<SpeechTranscriber> transcriber_;
};

const KindTranscriber& own(const std::shared_ptr<SpeechTranscriber>& transcriber)
{
    const auto* kind = dynamic_cast<const KindTranscriber*>(transcriber.get());
    if (!kind) throw std::invalid_argument("AnySpeechServerRecognizer: a transcriber of another recogniser");
    return *kind;
}

} // namespace

AnySpeechServerRecognizer::AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient,
                                                     CurlHttpClient httpClient, std::chrono::milliseconds answerLimit)
    : settings_(std::move(settings))
{
    if (!settings_) throw std::invalid_argument("AnySpeechServerRecognizer: no settings source");
    streaming_ = std::make_shared<SpeechServerRecognizer>(settings_, std::move(webSocketClient));
    transcription_ = std::make_shared<TranscriptionServerRecognizer>(settings_, std::move(httpClient), answerLimit);
}

AnySpeechServerRecognizer::AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient,
                                                     CurlHttpClient httpClient)
    : AnySpeechServerRecognizer(std::move(settings), std::move(webSocketClient), std::move(httpClient),
                                TranscriptionServerRecognizer::answerTimeLimit)
{
}

std::shared_ptr<SpeechRecognizer> AnySpeechServerRecognizer::current() const
{
    const auto address = settings_().address();
    return address && address->kind == SpeechServerKind::transcriptionApi ? transcription_ : streaming_;
}

async::Task<bool> AnySpeechServerRecognizer::isTranscriberAvailable()
{
    return current()->isTranscriberAvailable();
}

async::Task<std::optional<std::string>> AnySpeechServerRecognizer::supportedLocale(std::string locale)
{
    return current()->supportedLocale(std::move(locale));
}

std::shared_ptr<SpeechTranscriber> AnySpeechServerRecognizer::makeTranscriber(const std::string& locale,
                                                                             SpeechTranscriberOptions options)
{
    auto recognizer = current();
    auto transcriber = recognizer->makeTranscriber(locale, options);
    return std::make_shared<KindTranscriber>(std::move(recognizer), std::move(transcriber));
}

async::Task<SpeechAssetStatus> AnySpeechServerRecognizer::assetStatus(std::shared_ptr<SpeechTranscriber> transcriber)
{
    const auto& kind = own(transcriber);
    return kind.recognizer().assetStatus(kind.transcriber());
}

async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> AnySpeechServerRecognizer::assetInstallationRequest(
    std::shared_ptr<SpeechTranscriber> transcriber)
{
    const auto& kind = own(transcriber);
    return kind.recognizer().assetInstallationRequest(kind.transcriber());
}

std::shared_ptr<SpeechAnalyzer> AnySpeechServerRecognizer::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber)
{
    const auto& kind = own(transcriber);
    return kind.recognizer().makeAnalyzer(kind.transcriber());
}

} // namespace orvane::platform
