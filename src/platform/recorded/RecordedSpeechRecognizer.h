#pragma once

#include "async/Executor.h"
#include "platform/SpeechRecognizer.h"

#include <filesystem>

namespace orvane::platform {

// A speech recogniser that replays the results recorded for one recording (a results file, see
// RecordedSpeechResults), for a build without an on-device recogniser, for demonstrations and
// for end-to-end checks.
//
// Its one locale is the file's; a locale is equivalent to it when the two differ only in letter
// case and in '-' against '_'. Its model counts as installed when the results file exists, and
// nothing can install it otherwise. A file that exists but holds no results makes the
// transcriber unavailable.
//
// Replaying is measured in the audio, not the clock: a result is reported once the audio fed to
// the analyzer has passed its time, so a recording fed as fast as possible replays the same
// results in the same order. Finalizing turns a tentative result that no final one followed into
// a final one; results whose time lies beyond the end of the audio are never reported.
//
// The file is read afresh by every call that needs it, on the background executor.
class RecordedSpeechRecognizer final : public SpeechRecognizer {
public:
    // The analyzer's preferred format: 16 kHz mono 16-bit, as speech servers take it.
    static constexpr AudioFormat audioFormat{16000, 1, SampleType::int16, true};

    // `background` runs the file reads and the analyzers and must outlive their tasks.
    RecordedSpeechRecognizer(std::filesystem::path resultsFile, async::Executor& background);

    async::Task<bool> isTranscriberAvailable() override;
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override;
    [[nodiscard]] std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale,
                                                                    SpeechTranscriberOptions options) override;
    async::Task<SpeechAssetStatus> assetStatus(std::shared_ptr<SpeechTranscriber> transcriber) override;
    async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> assetInstallationRequest(
        std::shared_ptr<SpeechTranscriber> transcriber) override;
    [[nodiscard]] std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;

private:
    const std::filesystem::path resultsFile_;
    async::Executor& background_;
};

} // namespace orvane::platform
