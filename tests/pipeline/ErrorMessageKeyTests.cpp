/*
 * Checks how errors become message keys and message texts. The first test runs a table of
 * exception pointers through errorMessageKey. The table covers enum-coded system errors,
 * speech-server errors carrying an address, unrelated exceptions, a thrown non-exception and a
 * null pointer, and every error it cannot place gets the generic failure key. The other tests load
 * the English and Japanese JSON string tables from the source tree named by ORVANE_SOURCE_DIR.
 * They check that each shown key has a real, translated text, and that errorMessage fills in the
 * server address or the time limit.
 */
#include "async/Cancellation.h"
#include "pipeline/ErrorMessageKey.h"
#include "pipeline/VoiceInputError.h"
#include "platform/json/JsonStringTables.h"
#include "platform/SpeechRecognizerError.h"
#include "speech/MicrophoneCaptureError.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TextInsertionError.h"
#include "support/KeyStringTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvane::pipeline {
namespace {

// Builds an exception pointer holding a std::system_error for an enum code.
template <typename E>
std::exception_ptr errorOf(E code)
{
    return std::make_exception_ptr(std::system_error(code));
}

// A SpeechServerUnavailable with the given code and address; the detail text is the same in every
// case.
std::exception_ptr unavailable(platform::SpeechRecognizerError code, std::string address)
{
    return std::make_exception_ptr(platform::SpeechServerUnavailable(code, std::move(address), "connection refused"));
}

TEST(ErrorMessageKey, ChoosesTheMessageByTheErrorsType)
{
    // One row: the error to classify and the key it must map to.
    struct Case {
        std::exception_ptr error;
        const char* key;
    };
    // Some keys are shared: a missing streaming session reads as an empty transcript, while
    // cancellation, a generic I/O error, a runtime_error, a thrown int and null all get the
    // failure key.
    const Case cases[] = {
        {errorOf(speech::MicrophoneCaptureError::inputFormatUnavailable), "error.microphone.format"},
        {errorOf(speech::MicrophoneCaptureError::permissionDenied), "error.microphone.permission"},
        {errorOf(speech::MicrophoneCaptureError::startTimedOut), "error.microphone.timeout"},
        {errorOf(speech::TextInsertionError::eventCreationFailed), "error.insertion.event"},
        {errorOf(speech::TextInsertionError::accessibilityPermissionDenied), "error.accessibility.permission"},
        {errorOf(speech::SystemSpeechEngineError::localeUnsupported), "error.model.unsupported"},
        {errorOf(speech::SystemSpeechEngineError::audioFormatUnavailable), "error.audio.format"},
        {errorOf(speech::SystemSpeechEngineError::modelDownloadUnavailable), "error.model.download"},
        {unavailable(platform::SpeechRecognizerError::noServerAddress, ""), "error.speechServer.noAddress"},
        {unavailable(platform::SpeechRecognizerError::serverNotAnswering, "ws://127.0.0.1:2700"),
         "error.speechServer.notAnswering.format"},
        {unavailable(platform::SpeechRecognizerError::serverFailed, "http://127.0.0.1:8080"),
         "error.speechServer.failed.format"},
        {unavailable(platform::SpeechRecognizerError::malformedAnswer, "http://127.0.0.1:8080"),
         "error.speechServer.malformedAnswer.format"},
        {unavailable(platform::SpeechRecognizerError::answerTimedOut, "http://127.0.0.1:8080"),
         "error.speechServer.timedOut.format"},
        {errorOf(VoiceInputError::emptyTranscript), "error.transcription.empty"},
        {errorOf(VoiceInputError::streamingSessionUnavailable), "error.transcription.empty"},
        {errorOf(VoiceInputError::recordingInterrupted), "error.microphone.interrupted"},
        {errorOf(VoiceInputError::recordingTimeLimitReached), "error.recording.timeLimit.format"},
        {errorOf(async::cancellationErrorCode()), "error.transcription.failed"},
        {errorOf(std::make_error_code(std::errc::io_error)), "error.transcription.failed"},
        {std::make_exception_ptr(std::runtime_error("conversion failed")), "error.transcription.failed"},
        {std::make_exception_ptr(42), "error.transcription.failed"},
        {nullptr, "error.transcription.failed"},
    };
    // Each row gets its own readable description, used only to label a failed check.
    for (const auto& c : cases) {
        std::string what = "no error";
        try {
            // Null is skipped because rethrowing a null exception_ptr is undefined behaviour.
            if (c.error) std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            // This branch covers the thrown int, which has no what().
            what = "not an exception";
        }
        // The description is streamed after the check, so a mismatch names the error that caused
        // it.
        EXPECT_EQ(errorMessageKey(c.error), c.key) << what;
    }
}

// Every message the controller shows has a real text in both languages.
TEST(ErrorMessageKey, EveryMessageHasATextInEnglishAndJapanese)
{
    // The source tree's location comes from the environment; without it the ASSERT ends the test
    // here.
    const char* sourceDir = std::getenv("ORVANE_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    // resources/strings under the source tree holds one table per language, loaded by language
    // code.
    const std::filesystem::path folder = std::filesystem::path(sourceDir) / "resources" / "strings";
    const platform::JsonStringTables english(folder, "en");
    const platform::JsonStringTables japanese(folder, "ja");
    // overlay.copied plus every key the first test expects, so each message the controller can
    // show is covered.
    for (const char* key : {"overlay.copied", "error.microphone.format", "error.microphone.permission",
                            "error.microphone.timeout", "error.microphone.interrupted", "error.recording.timeLimit.format",
                            "error.insertion.event", "error.accessibility.permission", "error.model.unsupported",
                            "error.audio.format", "error.model.download", "error.speechServer.noAddress",
                            "error.speechServer.notAnswering.format", "error.speechServer.failed.format",
                            "error.speechServer.malformedAnswer.format", "error.speechServer.timedOut.format",
                            "error.transcription.empty",
                            "error.transcription.failed"}) {
        // The check treats getting the key itself back as having no English text.
        EXPECT_NE(english.text(key), key);
        // A Japanese text equal to the English one counts as a fallback, not a translation.
        EXPECT_NE(japanese.text(key), english.text(key)) << key << " falls back to English";
    }
}

// The server that does not answer is named by the address the settings hold; the other
// messages take no argument.
TEST(ErrorMessageKey, NamesTheSpeechServerThatDoesNotAnswer)
{
    // The fake table renders each listed key as the key followed by the template, with %1 replaced
    // by an argument when one is passed; an unlisted key such as noAddress comes back bare.
    const testing::KeyStringTables strings("<%1>", {"error.speechServer.notAnswering.format", "error.model.download"});
    EXPECT_EQ(errorMessage(unavailable(platform::SpeechRecognizerError::serverNotAnswering, "ws://[::1]:2700/asr"), strings),
              "error.speechServer.notAnswering.format<ws://[::1]:2700/asr>");
    EXPECT_EQ(errorMessage(unavailable(platform::SpeechRecognizerError::noServerAddress, ""), strings),
              "error.speechServer.noAddress");
    // A listed key given no argument keeps %1 unfilled, which shows that errorMessage passed
    // nothing to it.
    EXPECT_EQ(errorMessage(errorOf(speech::SystemSpeechEngineError::modelDownloadUnavailable), strings),
              "error.model.download<%1>")
        << "an argument only goes to the message that names the server";

    // The same error is then formatted by the real tables, where the address must appear inside
    // each language's sentence.
    const char* sourceDir = std::getenv("ORVANE_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    const std::filesystem::path folder = std::filesystem::path(sourceDir) / "resources" / "strings";
    const auto notAnswering = unavailable(platform::SpeechRecognizerError::serverNotAnswering, "ws://127.0.0.1:2700");
    EXPECT_EQ(errorMessage(notAnswering, platform::JsonStringTables(folder, "en")),
              "The speech server at ws://127.0.0.1:2700 isn't answering. Start it or change the address in the settings.");
    EXPECT_EQ(errorMessage(notAnswering, platform::JsonStringTables(folder, "ja")),
              "ws://127.0.0.1:2700 の音声認識サーバーが応答しません。サーバーを起動するか、設定でアドレスを変更してください。");
}

// The message of a recording that reached the time limit names the limit.
TEST(ErrorMessageKey, NamesTheTimeLimitOfTheRecording)
{
    const char* sourceDir = std::getenv("ORVANE_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    // The same folder lookup as the tests above.
    const std::filesystem::path folder = std::filesystem::path(sourceDir) / "resources" / "strings";
    // The error carries only its code, so the limit in the expected texts is filled in by
    // errorMessage and the string tables.
    const auto limitReached = errorOf(VoiceInputError::recordingTimeLimitReached);
    EXPECT_EQ(errorMessage(limitReached, platform::JsonStringTables(folder, "en")),
              "The recording stopped by itself after 5 minutes. What was heard has been inserted.");
    EXPECT_EQ(errorMessage(limitReached, platform::JsonStringTables(folder, "ja")),
              "録音は5分で自動的に終了しました。聞き取れた部分は入力しました。");
}

} // namespace
} // namespace orvane::pipeline
