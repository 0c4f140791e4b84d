/*
 * Tests batch dictation through the voice input controller: audio is captured while the shortcut
 * is held, transcribed only after the release, trimmed, post-processed, recorded in the history
 * and then inserted. Each test drives the ControllerTest fixture's press, speak, release and
 * dictate helpers against fakes and then checks the calls those fakes recorded. The shared event
 * log shows the order in which the steps ran. A failure leaves a keyed message on the overlay for
 * three seconds, and only after that does the controller return to idle.
 */
#include "ControllerTest.h"

#include "pipeline/VoiceInputError.h"
#include "speech/MicrophoneCaptureError.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TextInsertionError.h"

namespace orvane::pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using BatchDictation = ControllerTest;

TEST_F(BatchDictation, InsertsThePostProcessedTranscriptAfterTheRelease)
{
    // The fake appends a full stop so the inserted text can be told apart from the raw transcript;
    // this test does not examine the result's two flags.
    postProcessor->transform = [](const std::string& text) {
        return TranscriptPostProcessingResult{text + "。", true, true};
    };
    // The leading spaces and the trailing space and newline show that the transcript is trimmed
    // before post-processing sees it.
    engine->enqueue(orvane::testing::FakeSpeechEngine::saying("  えーと今日は晴れ \n"));

    press();
    EXPECT_TRUE(capture().hasBegun());
    EXPECT_EQ(capture().levelHandlerInstallCount(), 1);
    EXPECT_EQ(overlay->current(), recordingAt(0));
    EXPECT_TRUE(controller->isRecordingAudio());

    speak(2);
    EXPECT_THAT(paste->attempts(), IsEmpty()) << "batch timing inserts nothing while recording";
    release();

    // speak(2) produced two buffers, and both of them reached the engine.
    EXPECT_EQ(engine->receivedBuffers().size(), 2u);
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("えーと今日は晴れ")) << "the transcript is trimmed first";
    EXPECT_THAT(paste->inserted(), ElementsAre("えーと今日は晴れ。"));
    EXPECT_THAT(history->records(), ElementsAre("えーと今日は晴れ。"));
    EXPECT_THAT(typing->attempts(), IsEmpty());
    EXPECT_THAT(sessions.sessions(), IsEmpty()) << "no streaming session in batch timing";
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(controller->isIdle());
    EXPECT_FALSE(controller->isRecordingAudio());

    // The log fixes the order of the steps. The capture stops before the engine hears the end of
    // the audio, post-processing runs before the processing overlay appears, and the history entry
    // comes before the paste.
    EXPECT_THAT(log->events,
                ElementsAre("captureFactory", "overlay: show(recording, \"\", 0)", "capture: start",
                            "engine: transcribe", "capture: stop", "engine: audio ended",
                            "postProcess: えーと今日は晴れ", "overlay: show(processing, \"\", 0)",
                            "history: えーと今日は晴れ。", "insert(clipboard-command-v): えーと今日は晴れ。",
                            "overlay: hide"));
}

TEST_F(BatchDictation, ReadsTheTimingAndMakesANewCaptureSourceForEveryDictation)
{
    dictate("一回目");
    // The timing is read at each press, so switching it between dictations changes the path that
    // the next dictation takes.
    timing = InputTiming::streaming;
    dictate("二回目");
    timing = InputTiming::batch;
    dictate("三回目");

    // Three reads for three dictations, and three capture sources, show that neither the timing
    // nor the source is kept from one dictation to the next.
    EXPECT_EQ(timingRequests, 3);
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_NE(captures[0], captures[1]);
    // Only the two batch dictations paste and the streaming one finishes its session instead, yet
    // all three land in the history.
    EXPECT_THAT(paste->inserted(), ElementsAre("一回目", "三回目"));
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.sessions()[0]->finishedWith(), "二回目");
    EXPECT_THAT(history->records(), ElementsAre("一回目", "二回目", "三回目"));
    // The generation rises by one for each dictation here.
    EXPECT_EQ(controller->recordingGeneration(), 3);
}

TEST_F(BatchDictation, SilenceShowsTheEmptyMessageForThreeSecondsAndRecordsNothing)
{
    // An empty transcript, and one made only of whitespace including the ideographic space U+3000,
    // both count as silence once trimmed.
    for (const char* heard : {"", " \n\u3000"}) {
        SCOPED_TRACE(std::string("heard \"") + heard + "\"");
        overlay->clear();
        dictate(heard);

        EXPECT_EQ(overlay->current(), failure("error.transcription.empty"));
        // The controller is not idle while the failure message is showing, so a press at this
        // point would not count.
        EXPECT_FALSE(controller->isIdle());
        // 2999 ms keeps the message up, and the next 1 ms reaches three seconds and hides it,
        // which pins the duration exactly.
        executor.advance(2999ms);
        EXPECT_EQ(overlay->current(), failure("error.transcription.empty"));
        executor.advance(1ms);
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_TRUE(controller->isIdle());
    }
    // Silence never reaches post-processing, the history or insertion.
    EXPECT_THAT(postProcessor->inputs(), IsEmpty());
    EXPECT_THAT(history->records(), IsEmpty());
    EXPECT_THAT(paste->attempts(), IsEmpty());
}

TEST_F(BatchDictation, TextThatPostProcessingEmptiesIsAnEmptyTranscript)
{
    // Emptiness is checked again after post-processing, so a processor that returns no text gets
    // the same empty message as silence.
    postProcessor->transform = [](const std::string&) { return TranscriptPostProcessingResult{"", true, true}; };
    dictate("えーと");

    EXPECT_THAT(postProcessor->inputs(), ElementsAre("えーと"));
    EXPECT_EQ(overlay->current(), failure("error.transcription.empty"));
    EXPECT_THAT(history->records(), IsEmpty());
    EXPECT_THAT(paste->attempts(), IsEmpty());
}

TEST_F(BatchDictation, RecordsTheTextInTheHistoryBeforeAnInsertionThatFails)
{
    // The history keeps the text even when insertion fails, so a failed paste does not lose what
    // was said.
    paste->failNext(errorOf(speech::TextInsertionError::accessibilityPermissionDenied));
    dictate("残しておきたい文");

    EXPECT_THAT(history->records(), ElementsAre("残しておきたい文"));
    EXPECT_THAT(paste->inserted(), IsEmpty());
    EXPECT_EQ(overlay->current(), failure("error.accessibility.permission"));
    const auto& events = log->events;
    // The two iterators point into the same log, so comparing them checks that the history entry
    // comes before the insertion attempt.
    const auto recorded = std::find(events.begin(), events.end(), "history: 残しておきたい文");
    const auto attempted = std::find(events.begin(), events.end(), "insert(clipboard-command-v): 残しておきたい文");
    EXPECT_LT(recorded, attempted);
}

// Each way a dictation can fail, and the message the user then sees for 3 seconds.
TEST_F(BatchDictation, ShowsTheMessageOfTheFailure)
{
    // Each case arranges a single failure on the fixture; the loop then runs a full press, speak
    // and release and expects the message named by key.
    struct Case {
        const char* name;
        std::function<void(ControllerTest&)> arrange;
        const char* key;
    };
    const std::vector<Case> cases{
        {"no microphone permission",
         [](ControllerTest& t) {
             t.configureCapture = [](auto& c) { c.startError = errorOf(speech::MicrophoneCaptureError::permissionDenied); };
         },
         "error.microphone.permission"},
        {"no usable input",
         [](ControllerTest& t) {
             t.configureCapture = [](auto& c) {
                 c.startError = errorOf(speech::MicrophoneCaptureError::inputFormatUnavailable);
             };
         },
         "error.microphone.format"},
        {"model cannot be downloaded",
         [](ControllerTest& t) {
             orvane::testing::FakeSpeechEngine::Transcription transcription;
             transcription.error = errorOf(speech::SystemSpeechEngineError::modelDownloadUnavailable);
             transcription.failsBeforeReading = true;
             t.engine->enqueue(std::move(transcription));
         },
         "error.model.download"},
        {"locale unsupported",
         [](ControllerTest& t) {
             // Some text was heard before the error, yet the error decides the message and that
             // partial text is never recorded.
             auto transcription = orvane::testing::FakeSpeechEngine::saying("途中まで");
             transcription.error = errorOf(speech::SystemSpeechEngineError::localeUnsupported);
             t.engine->enqueue(std::move(transcription));
         },
         "error.model.unsupported"},
        {"recogniser failure",
         [](ControllerTest& t) {
             orvane::testing::FakeSpeechEngine::Transcription transcription;
             // An error that is not one of the speech error types falls back to the general
             // transcription failure key.
             transcription.error = std::make_exception_ptr(std::runtime_error("recogniser crashed"));
             t.engine->enqueue(std::move(transcription));
         },
         "error.transcription.failed"},
        {"event creation failed",
         [](ControllerTest& t) {
             t.engine->enqueue(orvane::testing::FakeSpeechEngine::saying("文"));
             // This is the only case with a finished transcript, so its insertion fails after the
             // text is already in the history.
             t.paste->failNext(errorOf(speech::TextInsertionError::eventCreationFailed));
         },
         "error.insertion.event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each round so that a capture failure arranged by an earlier case does not carry
        // over into the later ones.
        configureCapture = nullptr;
        c.arrange(*this);
        press();
        speak();
        release();
        EXPECT_EQ(overlay->current(), failure(c.key));
        // Whichever step failed, the microphone ends up stopped.
        EXPECT_TRUE(capture().isStopped());
        // Three seconds end the failure display, so the next case starts from idle.
        executor.advance(3s);
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_TRUE(controller->isIdle());
    }
    EXPECT_THAT(history->records(), ElementsAre("文")) << "only the insertion failure had a text to record";
}

TEST_F(BatchDictation, UsesTheDirectInsertionMethodWhenOneIsActive)
{
    // Once a direct method is active it takes precedence over both the paste method and streaming
    // typing, while the history still records the text.
    direct = tryIt;
    dictate("試しに入力");

    EXPECT_THAT(tryIt->inserted(), ElementsAre("試しに入力"));
    EXPECT_THAT(paste->attempts(), IsEmpty());
    EXPECT_THAT(typing->attempts(), IsEmpty());
    EXPECT_THAT(history->records(), ElementsAre("試しに入力"));
}

} // namespace
} // namespace orvane::pipeline
