#pragma once

#include "async/Executor.h"
#include "platform/SpeechRecognizer.h"
#include "speech/SpeechEngine.h"

#include <memory>
#include <string>
#include <string_view>

namespace orvane::speech {

// The speech engine on the system's recogniser: transcribes one locale (Japanese unless told
// otherwise), reports whether the recogniser's model for it is usable, and installs the model
// on request. Audio arrives in the capture's format and is converted block by block into the
// format the recogniser prefers; results come back as updates that keep the finalized and the
// tentative text apart.
//
// Keeps no state between calls: each transcription owns its transcriber, analyzer, input,
// converter and results task. Transcriptions run on the background executor while the caller
// is suspended; `onUpdate` is called there, one call at a time.
class SystemSpeechEngine final : public SpeechEngine {
public:
    static constexpr std::string_view defaultIdentifier = "system-speech-analyzer-ja-jp";
    static constexpr std::string_view defaultLocale = "ja-JP";

    // Throws std::invalid_argument without a recogniser. `background` must outlive every task
    // of the engine.
    SystemSpeechEngine(std::shared_ptr<platform::SpeechRecognizer> recognizer, async::Executor& background,
                       std::string identifier = std::string(defaultIdentifier),
                       std::string locale = std::string(defaultLocale));

    [[nodiscard]] std::string identifier() const override { return identifier_; }
    [[nodiscard]] const std::string& locale() const noexcept { return locale_; }

    async::Task<SpeechModelStatus> modelStatus() override;
    // Fails with SystemSpeechEngineError::localeUnsupported or ::modelDownloadUnavailable, or
    // with the recogniser's installation error.
    async::Task<void> installModel() override;
    // Fails as installModel does, with ::audioFormatUnavailable, with a ConversionError, with
    // the recogniser's error, or with the cancellation error once the audio has ended when the
    // calling task was cancelled. A recogniser whose analyzer's start tells whether it is
    // available is not asked first; its unavailability is then its analyzer's error (a
    // platform::SpeechServerUnavailable). `onUpdate` must not be empty.
    async::Task<std::string> transcribe(AudioStream audio, UpdateHandler onUpdate) override;

private:
    const std::shared_ptr<platform::SpeechRecognizer> recognizer_;
    async::Executor& background_;
    const std::string identifier_;
    const std::string locale_;
};

} // namespace orvane::speech
