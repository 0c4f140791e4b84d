/*
 * Checks TranscriptAccumulator and SystemSpeechEngine, which drives a platform SpeechRecognizer.
 * The engine checks availability and locale, queries and if needed installs the model, converts
 * the incoming audio to the analyzer's format, and turns each recognition result into an update
 * and a final text. The fixture runs the engine on a ManualExecutor and feeds it 48 kHz stereo
 * sine blocks. The recognizer is either a RecordedSpeechRecognizer reading a temporary results
 * file or a FakeSpeechRecognizer that logs each call by name in `calls`. The expected call lists
 * pin down the order in which the engine asks, and they show that a failure after start ends with
 * "cancel".
 */
#include "Signals.h"
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/SpeechRecognizerError.h"
#include "speech/ConversionError.h"
#include "speech/SystemSpeechEngine.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TranscriptAccumulator.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace orvane::speech {

// Lets gtest and gmock print an update in failure messages. It sits in the type's namespace so
// that argument-dependent lookup finds it.
void PrintTo(const SpeechTranscriptionUpdate& update, std::ostream* out)
{
    *out << "{\"" << update.text << "\", \"" << update.finalizedText << "\", \"" << update.volatileText << "\", "
         << (update.isFinal ? "final" : "tentative") << "}";
}

namespace {

using platform::SpeechAssetStatus;
using platform::SpeechRecognitionResult;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Builds an expected update with all four fields given, so no defaulting applies.
SpeechTranscriptionUpdate update(std::string text, std::string finalized, std::string tentative, bool isFinal)
{
    return SpeechTranscriptionUpdate(std::move(text), std::move(finalized), std::move(tentative), isFinal);
}

TEST(TranscriptAccumulator, KeepsFinalResultsAndReplacesTheTentativeOne)
{
    TranscriptAccumulator accumulator;
    // A final result is appended to the finalized text, and a tentative one is shown after it.
    EXPECT_EQ(accumulator.apply("A", true), update("A", "A", "", true));
    EXPECT_EQ(accumulator.apply("B", false), update("AB", "A", "B", false));
    // A new tentative result replaces the previous one ("B" becomes "B2") instead of being
    // appended.
    EXPECT_EQ(accumulator.apply("B2", false), update("AB2", "A", "B2", false));
    // A final "C" drops the pending tentative "B2" and is appended, giving "AC".
    EXPECT_EQ(accumulator.apply("C", true), update("AC", "AC", "", true));
    EXPECT_EQ(accumulator.finalizedText(), "AC");
    EXPECT_EQ(accumulator.volatileText(), "");
}

// The engine on a manual executor, fed 48 kHz stereo float blocks as a microphone delivers them.
class SystemSpeechEngineTest : public ::testing::Test {
protected:
    // On success `error` stays empty, and on failure `text` stays empty.
    struct Outcome {
        std::vector<SpeechTranscriptionUpdate> updates;
        std::optional<std::string> text;
        std::error_code error;
    };

    // Transcribes `blocks` blocks of 2048 frames with `recognizer`; the audio ends after them.
    Outcome transcribe(std::shared_ptr<platform::SpeechRecognizer> recognizer, int blocks, bool cancel = false)
    {
        SystemSpeechEngine engine(std::move(recognizer), executor);
        const async::AsyncChannel<AudioBuffer> audio;
        Outcome outcome;
        // Every update the engine reports is recorded in order.
        auto handle = async::spawn(executor, engine.transcribe(AudioStream(audio), [&](const auto& u) {
            outcome.updates.push_back(u);
        }));
        // Lets the engine get through its setup and wait for audio before the first block is sent.
        executor.runUntilIdle();
        for (int block = 0; block < blocks; ++block) {
            // Block k starts at frame 2048 * k, so the sine continues unbroken from one block to
            // the next.
            audio.send(AudioBuffer(floatBlock(sine(2048, 48000, 2, 0.3, 440, 2048 * block), 48000, 2)));
            executor.runUntilIdle();
        }
        // Cancelling before the audio closes means the cleanup must run while the transcription is
        // still in progress.
        if (cancel) handle.cancel();
        audio.close();
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        // get rethrows the failure. Only system_error is caught, so any other exception fails the
        // test.
        try {
            outcome.text = handle.get();
        } catch (const std::system_error& e) {
            outcome.error = e.code();
        }
        return outcome;
    }

    std::shared_ptr<platform::RecordedSpeechRecognizer> recorded(const std::string& results)
    {
        // Writes the given results into a ja-JP results file, replacing any earlier one. An empty
        // argument gives an empty list.
        std::ofstream(directory / "results.json") << R"({"locale":"ja-JP","results":[)" << results << "]}";
        // The recognizer is given only the path, so the file can later be removed or rewritten and
        // the recognizer will see it, as ModelStatusNeverFails does.
        return std::make_shared<platform::RecordedSpeechRecognizer>(directory / "results.json", executor);
    }

    SpeechModelStatus modelStatus(std::shared_ptr<platform::SpeechRecognizer> recognizer)
    {
        SystemSpeechEngine engine(std::move(recognizer), executor);
        auto handle = async::spawn(executor, engine.modelStatus());
        executor.runUntilIdle();
        return handle.get();
    }

    std::error_code installModel(std::shared_ptr<platform::SpeechRecognizer> recognizer)
    {
        SystemSpeechEngine engine(std::move(recognizer), executor);
        auto handle = async::spawn(executor, engine.installModel());
        executor.runUntilIdle();
        try {
            handle.get();
        } catch (const std::system_error& e) {
            return e.code();
        }
        return {};
    }

    async::ManualExecutor executor;
    orvane::testing::TemporaryDirectory directory;
    // Cases that loop replace this fake with a fresh one, so no call log or setting carries over.
    std::shared_ptr<orvane::testing::FakeSpeechRecognizer> fake = std::make_shared<orvane::testing::FakeSpeechRecognizer>();
};

TEST_F(SystemSpeechEngineTest, ReportsFinalAndTentativeResultsApart)
{
    // 2048 frames at 48 kHz are about 43 ms.
    const auto outcome = transcribe(recorded(R"({"at":0.04,"text":"A","isFinal":true},
                                                {"at":0.08,"text":"B","isFinal":false},
                                                {"at":0.12,"text":"C","isFinal":true})"),
                                    4);
    // With 43 ms blocks, 0.04 s falls in the first block, 0.08 s in the second and 0.12 s in the
    // third, so each result arrives in turn and the tentative "B" is replaced by the final "C".
    EXPECT_THAT(outcome.updates,
                ElementsAre(update("A", "A", "", true), update("AB", "A", "B", false), update("AC", "AC", "", true)));
    EXPECT_EQ(outcome.text, "AC");
}

TEST_F(SystemSpeechEngineTest, FinalizingTurnsAPendingTentativeResultIntoAFinalOne)
{
    // Three blocks are about 128 ms, so the result at 5 s is never reached, and finalizing makes
    // the pending "今日は" final.
    const auto outcome = transcribe(recorded(R"({"at":0.04,"text":"えーと、","isFinal":true},
                                                {"at":0.08,"text":"今日は","isFinal":false},
                                                {"at":5.0,"text":"never heard","isFinal":true})"),
                                    3);
    EXPECT_THAT(outcome.updates, ElementsAre(update("えーと、", "えーと、", "", true),
                                             update("えーと、今日は", "えーと、", "今日は", false),
                                             update("えーと、今日は", "えーと、今日は", "", true)));
    EXPECT_EQ(outcome.text, "えーと、今日は");
}

TEST_F(SystemSpeechEngineTest, AResultNearTheEndOfTheAudioStillArrives)
{
    // Four blocks are 170.7 ms of audio; the resampler holds the last few milliseconds back
    // until the audio has ended.
    const auto outcome = transcribe(recorded(R"({"at":0.1705,"text":"最後","isFinal":true})"), 4);
    EXPECT_EQ(outcome.text, "最後");
}

TEST_F(SystemSpeechEngineTest, AudioThatEndsAtOnceGivesEmptyText)
{
    // With no blocks, the audio closes at once, yet the engine still finalizes and returns an
    // empty text.
    const auto outcome = transcribe(fake, 0);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.text, "");
    EXPECT_THAT(fake->calls, Contains("finalize"));
}

TEST_F(SystemSpeechEngineTest, FeedsTheAnalyzerItsPreferredFormatOnTheSupportedLocale)
{
    fake->resultsAfterBlocks = {{}, {{"こんにちは", true}}};
    const auto outcome = transcribe(fake, 6);
    EXPECT_EQ(outcome.text, "こんにちは");
    // The transcriber is made with the locale the recognizer answered (ja_JP), not the one asked
    // for (ja-JP).
    EXPECT_THAT(fake->calls, ElementsAre("available?", "supportedLocale ja-JP", "makeTranscriber ja_JP", "status",
                                         "analyzer", "format?", "start", "finalize"));
    // The engine asks for tentative results.
    EXPECT_TRUE(fake->reportedVolatileResults);
    std::size_t frames = 0;
    for (const auto& block : fake->receivedInput) {
        EXPECT_EQ(block->format(), *fake->bestFormat);
        EXPECT_GT(block->frameLength(), 0u);
        frames += block->frameLength();
    }
    // 6 × 2048 = 12288 frames at 48 kHz, which at a third of the rate is 4096 frames. All of them
    // must arrive, the tail flushed at the end included.
    EXPECT_EQ(frames, 4096u) << "6 x 2048 frames at 48 kHz are 4096 at 16 kHz, the resampler's tail included";
}

TEST_F(SystemSpeechEngineTest, FailsBeforeStartingWhenTheModelCannotBeUsed)
{
    struct Case {
        std::string name;
        std::function<void(orvane::testing::FakeSpeechRecognizer&)> arrange;
        std::error_code expected;
    };
    // Each case breaks one step before start and expects a particular error: the availability
    // check, the locale, an installation that cannot be offered, a failing installation request, a
    // failing download and an absent audio format.
    const Case cases[] = {
        {"no recogniser", [](auto& r) { r.available = false; }, SystemSpeechEngineError::localeUnsupported},
        {"no equivalent locale", [](auto& r) { r.supportedLocaleAnswer.reset(); }, SystemSpeechEngineError::localeUnsupported},
        {"no model, nothing to install",
         [](auto& r) { r.statuses = {SpeechAssetStatus::supported}; }, SystemSpeechEngineError::modelDownloadUnavailable},
        {"the installation request fails",
         [](auto& r) {
             // A "supported" status means the model is not installed, so the engine must request
             // an installation and pass that request's error on.
             r.statuses = {SpeechAssetStatus::supported};
             r.installationRequestError = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error)));
         },
         std::make_error_code(std::errc::io_error)},
        {"the download fails",
         [](auto& r) {
             r.statuses = {SpeechAssetStatus::supported};
             r.offersInstallation = true;
             r.downloadError = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::network_down)));
         },
         std::make_error_code(std::errc::network_down)},
        {"no audio format", [](auto& r) { r.bestFormat.reset(); }, SystemSpeechEngineError::audioFormatUnavailable},
    };
    for (const auto& c : cases) {
        fake = std::make_shared<orvane::testing::FakeSpeechRecognizer>();
        c.arrange(*fake);
        const auto outcome = transcribe(fake, 2);
        EXPECT_EQ(outcome.error, c.expected) << c.name;
        // No case may reach the analyzer's start.
        EXPECT_THAT(fake->calls, Not(Contains("start"))) << c.name;
    }
}

// A recogniser that is a server learns whether it is available by connecting: a transcription
// leaves that to the analyzer's start, so that a dictation connects once, and the start's
// error is what the caller sees. Status queries and installations still ask.
TEST_F(SystemSpeechEngineTest, LeavesTheAvailabilityToTheStartWhenTheStartTellsIt)
{
    // When start reports availability itself, the engine skips "available?" for a transcription.
    fake->startTellsAvailabilityAnswer = true;
    fake->resultsAtFinalize = {{"ok", true}};
    EXPECT_EQ(transcribe(fake, 1).text, "ok");
    EXPECT_THAT(fake->calls, ElementsAre("supportedLocale ja-JP", "makeTranscriber ja_JP", "status", "analyzer",
                                         "format?", "start", "finalize"));

    fake = std::make_shared<orvane::testing::FakeSpeechRecognizer>();
    fake->startTellsAvailabilityAnswer = true;
    fake->available = false;
    fake->startError = std::make_exception_ptr(platform::SpeechServerUnavailable(
        platform::SpeechRecognizerError::serverNotAnswering, "ws://127.0.0.1:2700", "connection refused"));
    // The caller receives the error code that start threw.
    EXPECT_EQ(transcribe(fake, 1).error, platform::SpeechRecognizerError::serverNotAnswering);
    EXPECT_THAT(fake->calls, Not(Contains("available?")));

    fake->calls.clear();
    EXPECT_EQ(modelStatus(fake), SpeechModelStatus::unsupported);
    EXPECT_EQ(installModel(fake), SystemSpeechEngineError::localeUnsupported);
    // Each of the two queries asks "available?" once, because only a transcription leaves the
    // check to start.
    EXPECT_THAT(fake->calls, ElementsAre("available?", "available?"));
}

TEST_F(SystemSpeechEngineTest, DownloadsAMissingModelBeforeTranscribing)
{
    fake->statuses = {SpeechAssetStatus::supported};
    fake->offersInstallation = true;
    fake->resultsAtFinalize = {{"ok", true}};
    EXPECT_EQ(transcribe(fake, 1).text, "ok");
    EXPECT_THAT(fake->calls, ElementsAre("available?", "supportedLocale ja-JP", "makeTranscriber ja_JP", "status",
                                         "installationRequest", "download", "analyzer", "format?", "start", "finalize"));
}

TEST_F(SystemSpeechEngineTest, CleansUpAfterAFailureOnceItHasStarted)
{
    // Wraps an errc in a thrown system_error, as the fake's failure settings expect.
    const auto error = [](std::errc e) { return std::make_exception_ptr(std::system_error(std::make_error_code(e))); };
    struct Case {
        std::string name;
        std::function<void(orvane::testing::FakeSpeechRecognizer&)> arrange;
        std::error_code expected;
    };
    const Case cases[] = {
        {"the analyzer does not start", [&](auto& r) { r.startError = error(std::errc::device_or_resource_busy); },
         std::make_error_code(std::errc::device_or_resource_busy)},
        {"finalizing fails", [&](auto& r) { r.finalizeError = error(std::errc::timed_out); },
         std::make_error_code(std::errc::timed_out)},
        {"the results fail", [&](auto& r) { r.resultsError = error(std::errc::connection_reset); },
         std::make_error_code(std::errc::connection_reset)},
        {"the conversion fails", [](auto& r) { r.bestFormat->sampleRate = 1e12; },
         ConversionError::failedToCreateConversionBuffer},
    };
    for (const auto& c : cases) {
        fake = std::make_shared<orvane::testing::FakeSpeechRecognizer>();
        c.arrange(*fake);
        const auto outcome = transcribe(fake, 2);
        EXPECT_EQ(outcome.error, c.expected) << c.name;
        // In every case, once started, the engine's last call to the recognizer is "cancel".
        EXPECT_EQ(fake->calls.back(), "cancel") << c.name;
    }
}

TEST_F(SystemSpeechEngineTest, ACancelledCallerGetsTheCancellationErrorAfterCleanup)
{
    fake->resultsAfterBlocks = {{}, {{"A", true}}};
    // The cancellation comes after two blocks have been sent and before the audio closes. The
    // caller sees the cancellation error, not a result, and cleanup still ends with "cancel".
    const auto outcome = transcribe(fake, 2, true);
    EXPECT_EQ(outcome.error, async::cancellationErrorCode());
    EXPECT_EQ(fake->calls.back(), "cancel");
}

TEST_F(SystemSpeechEngineTest, ModelStatusNeverFails)
{
    // The fake's default status is installed.
    EXPECT_EQ(modelStatus(fake), SpeechModelStatus::installed);
    for (const auto status : {SpeechAssetStatus::supported, SpeechAssetStatus::downloading})
    {
        fake->statuses = {status};
        // Compared through rawValue so that a failure prints readable strings.
        EXPECT_EQ(rawValue(modelStatus(fake)), rawValue(status == SpeechAssetStatus::supported ? SpeechModelStatus::supported
                                                                                                  : SpeechModelStatus::downloading));
    }
    // A raw asset status outside the known cases maps to unsupported instead of failing.
    fake->statuses = {SpeechAssetStatus{42}};
    EXPECT_EQ(modelStatus(fake), SpeechModelStatus::unsupported);
    fake->statuses = {SpeechAssetStatus::installed};
    // An unavailable recognizer reports unsupported even though its model is installed.
    fake->available = false;
    EXPECT_EQ(modelStatus(fake), SpeechModelStatus::unsupported);

    // The recorded recogniser's model is installed when its results file exists.
    const auto replay = recorded("");
    EXPECT_EQ(modelStatus(replay), SpeechModelStatus::installed);
    std::filesystem::remove(directory / "results.json");
    EXPECT_EQ(modelStatus(replay), SpeechModelStatus::supported);
    // The recorded recognizer has nothing to download, so installing a missing file fails with
    // modelDownloadUnavailable.
    EXPECT_EQ(installModel(replay), std::error_code(SystemSpeechEngineError::modelDownloadUnavailable));
    std::ofstream(directory / "results.json") << "not json";
    // A file that does not parse makes the model unsupported, which is not an error.
    EXPECT_EQ(modelStatus(replay), SpeechModelStatus::unsupported);
}

TEST_F(SystemSpeechEngineTest, InstallingAnInstalledModelAsksForNoRequest)
{
    // With an installed model, installing succeeds without asking for a request.
    EXPECT_FALSE(installModel(fake));
    EXPECT_THAT(fake->calls, Not(Contains("installationRequest")));

    // The system offers no request, but the model arrived meanwhile.
    fake->calls.clear();
    // The statuses are answered in order. With no request offered, the engine asks for the status
    // again, finds the model installed and succeeds.
    fake->statuses = {SpeechAssetStatus::downloading, SpeechAssetStatus::installed};
    EXPECT_FALSE(installModel(fake));
    EXPECT_THAT(fake->calls, ElementsAre("available?", "supportedLocale ja-JP", "makeTranscriber ja_JP", "status",
                                         "installationRequest", "status"));
}

} // namespace
} // namespace orvane::speech
