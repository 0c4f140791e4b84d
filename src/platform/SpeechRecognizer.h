#pragma once

#include "async/AsyncChannel.h"
#include "async/Task.h"
#include "platform/AudioFormat.h"
#include "platform/PcmBlock.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {

// The system's on-device speech recognition, as the speech engine uses it: a transcriber
// module for one locale whose model is an installable asset, and an analyzer that takes audio
// in the format it prefers and makes the transcriber report results.
//
// Threads: every operation may be called from any thread; operations that wait (for a
// server, a download, the disk) are tasks that never block the thread they run on. Each object
// is used by one task at a time, except that `SpeechTranscriber::nextResult` is read by a task
// of its own while the analyzer is fed.

// What the system knows about the model of a transcriber. An adapter may pass on a value
// outside the named ones (a newer system's status); readers treat it as `unsupported`.
enum class SpeechAssetStatus : int {
    unsupported = 0, // no model for this locale on this machine
    supported = 1,   // a model exists and can be installed
    downloading = 2, // an installation is in progress
    installed = 3,   // ready
};

// One result of a transcriber: the text of a stretch of speech, tentative or final. A final
// result is never revised; a tentative one is replaced by the next result.
struct SpeechRecognitionResult {
    std::string text;
    bool isFinal = false;

    friend bool operator==(const SpeechRecognitionResult&, const SpeechRecognitionResult&) = default;
};

struct SpeechTranscriberOptions {
    // Deliver tentative results before the final ones.
    bool reportsVolatileResults = false;
};

// A transcriber module for one locale. Its results come out while an analyzer that was made
// with it runs.
class SpeechTranscriber {
public:
    virtual ~SpeechTranscriber() = default;

    // The next result, in order, or nothing once the results have ended (the analyzer has
    // finished or been cancelled). Fails with the recogniser's error, which also ends the
    // results; in a cancelled task it ends with the cancellation error.
    virtual async::Task<std::optional<SpeechRecognitionResult>> nextResult() = 0;

protected:
    SpeechTranscriber() = default;
    SpeechTranscriber(const SpeechTranscriber&) = default;
    SpeechTranscriber& operator=(const SpeechTranscriber&) = default;
};

// One block of audio for an analyzer, in the analyzer's preferred format.
using SpeechAnalyzerInput = std::shared_ptr<const PcmBlock>;

// Runs one transcriber over one stream of audio.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // The audio format the analyzer wants for its transcriber, if it names one.
    virtual async::Task<std::optional<AudioFormat>> bestAvailableAudioFormat() = 0;

    // Begins analysing `input`, which the caller fills and closes at the end of the audio; the
    // transcriber's results come out as the audio is analysed. Fails when the analyzer cannot
    // start; the analyzer of a recogniser that is a server fails with SpeechServerUnavailable
    // (SpeechRecognizerError) when no server is set up or, if it connects at the start, when the
    // server does not answer (one that is contacted only when finalizing fails there with it).
    virtual async::Task<void> start(async::AsyncChannel<SpeechAnalyzerInput> input) = 0;

    // Waits until all of the input, up to its close, is analysed; finalizes what is tentative
    // (a pending tentative result becomes final) and ends the transcriber's results.
    virtual async::Task<void> finalizeAndFinishThroughEndOfInput() = 0;

    // Stops at once, dropping input not yet analysed, and ends the transcriber's results.
    // Never fails.
    virtual async::Task<void> cancelAndFinishNow() = 0;

protected:
    SpeechAnalyzer() = default;
    SpeechAnalyzer(const SpeechAnalyzer&) = default;
    SpeechAnalyzer& operator=(const SpeechAnalyzer&) = default;
};

// A download and installation of a transcriber's model that the system offers.
class SpeechAssetInstallationRequest {
public:
    virtual ~SpeechAssetInstallationRequest() = default;

    // Returns once the model is installed; fails with the system's error.
    virtual async::Task<void> downloadAndInstall() = 0;

protected:
    SpeechAssetInstallationRequest() = default;
    SpeechAssetInstallationRequest(const SpeechAssetInstallationRequest&) = default;
    SpeechAssetInstallationRequest& operator=(const SpeechAssetInstallationRequest&) = default;
};

// The recogniser itself: whether it exists here, its locales, its models, and the making of
// transcribers and analyzers.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // Whether transcription is available on this machine at all. A recogniser that is a server
    // answers with one short check of the server.
    virtual async::Task<bool> isTranscriberAvailable() = 0;

    // Whether an analyzer's `start` is what tells if transcription is available, so that a
    // transcription need not ask isTranscriberAvailable first. True for a recogniser that is a
    // server, whose analyzer connects to it: a transcription then contacts the server once.
    [[nodiscard]] virtual bool startTellsAvailability() const noexcept { return false; }

    // The supported locale equivalent to `locale` (a BCP 47 identifier such as "ja-JP"), in the
    // recogniser's own spelling, if there is one.
    virtual async::Task<std::optional<std::string>> supportedLocale(std::string locale) = 0;

    // A transcriber for `locale`, which must be one that supportedLocale returned.
    [[nodiscard]] virtual std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale,
                                                                            SpeechTranscriberOptions options) = 0;

    // The status of the transcriber's model.
    virtual async::Task<SpeechAssetStatus> assetStatus(std::shared_ptr<SpeechTranscriber> transcriber) = 0;

    // A request that downloads and installs the transcriber's model, or nothing when the system
    // offers none (for example because the model is installed). May fail.
    virtual async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> assetInstallationRequest(
        std::shared_ptr<SpeechTranscriber> transcriber) = 0;

    // An analyzer running `transcriber`.
    [[nodiscard]] virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(
        std::shared_ptr<SpeechTranscriber> transcriber) = 0;

protected:
    SpeechRecognizer() = default;
    SpeechRecognizer(const SpeechRecognizer&) = default;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = default;
};

} // namespace orvane::platform
