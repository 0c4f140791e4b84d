/*
 * Tests the lifecycle of the voice input controller: which presses and releases count, how a
 * recording ends on its own, how level reports reach the overlay, and how cancel and destruction
 * stop a dictation. Gates hold a fake step suspended, so a press, a cancel or a release can land
 * at a chosen point in the pipeline. The manual executor advances time by exact amounts, which
 * lets the tests check the three-second failure display and the recording time limit to the
 * millisecond. Many tests loop over cases and reset the fixture's settings at the end of each
 * round, so the next case starts from batch timing with default fakes.
 */
#include "ControllerTest.h"

#include "async/Cancellation.h"
#include "platform/SpeechRecognizerError.h"
#include "speech/ConversionError.h"
#include "speech/MicrophoneCaptureError.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TextInsertionError.h"

namespace orvane::pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using orvane::testing::Gate;

using DictationLifecycle = ControllerTest;

TEST_F(DictationLifecycle, StartsIdle)
{
    EXPECT_TRUE(controller->isIdle());
    EXPECT_FALSE(controller->isRecordingAudio());
    // The generation starts at zero; later tests show it rises with each start and with each
    // cancel.
    EXPECT_EQ(controller->recordingGeneration(), 0);
    controller->stopRecording();
    EXPECT_THAT(overlay->calls(), IsEmpty()) << "a release without a dictation does nothing";
}

// A press counts only when no dictation is running, including its copied or failure display.
TEST_F(DictationLifecycle, IgnoresPressesUntilTheDictationIsCompletelyOver)
{
    // reach drives the controller into the named state, and a case may hold one step on the gate
    // so that the state lasts.
    struct Case {
        const char* state;
        std::function<void(ControllerTest&, Gate&)> reach;
    };
    const std::vector<Case> cases{
        {"recording", [](ControllerTest& t, Gate&) { t.press(); }},
        {"finishing: transcribing after the release",
         [](ControllerTest& t, Gate& gate) {
             // The gated transcription stays unfinished after the release, which keeps the
             // controller in its finishing state.
             auto transcription = orvane::testing::FakeSpeechEngine::saying("文");
             transcription.gate = gate;
             t.engine->enqueue(std::move(transcription));
             t.press();
             t.release();
         }},
        {"finishing: inserting",
         [](ControllerTest& t, Gate& gate) {
             // An insertion held on the gate keeps the dictation inside the insertion step.
             t.paste->enqueue({nullptr, gate});
             t.dictate("文");
         }},
        {"showing the failure",
         [](ControllerTest& t, Gate&) {
             // Nothing is enqueued on the engine, so this dictation ends in the empty-transcript
             // message, as the cancel test below also shows.
             t.press();
             t.release();
         }},
        {"showing copied",
         [](ControllerTest& t, Gate&) {
             t.timing = InputTiming::streaming;
             // finishCopies makes the session end in the copied display instead of an insertion.
             t.sessions.configure = [](auto& session) { session.finishCopies = true; };
             t.dictate("文");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Gate gate;
        c.reach(*this, gate);
        // Snapshots are taken before the extra press; a press that counted would create a capture,
        // raise the generation or call the overlay.
        const auto capturesBefore = captures.size();
        const auto generation = controller->recordingGeneration();
        const auto overlayCalls = overlay->calls().size();

        press();
        EXPECT_EQ(captures.size(), capturesBefore);
        EXPECT_EQ(controller->recordingGeneration(), generation);
        EXPECT_EQ(overlay->calls().size(), overlayCalls);

        // Opening the gate and releasing let the running dictation finish, and five seconds cover
        // the three-second display, so every round ends idle.
        gate.open();
        release();
        executor.advance(5s);
        EXPECT_TRUE(controller->isIdle());
        timing = InputTiming::batch;
        sessions.configure = nullptr;
    }
}

TEST_F(DictationLifecycle, AQuickReleaseBeforeCapturingBeganIsAFailedTranscription)
{
    // holdsStart keeps the capture from beginning, so the release arrives while its start is still
    // pending.
    configureCapture = [](auto& capture) { capture.holdsStart = true; };
    press();
    EXPECT_EQ(capture().startCount(), 1);
    release();

    EXPECT_FALSE(capture().hasBegun());
    // Nothing reaches the engine because capturing never began.
    EXPECT_EQ(engine->transcribeCount(), 0);
    EXPECT_EQ(overlay->current(), failure("error.transcription.failed"))
        << "a cancelled start in a task that was not cancelled is a failure like any other";
    executor.advance(3s);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(DictationLifecycle, AReleaseBeforeTheDictationTaskRanIsAFailedTranscriptionToo)
{
    // Start and stop run back to back before the executor has run anything, so the dictation task
    // only runs after the release.
    controller->startRecording();
    controller->stopRecording();
    executor.runUntilIdle();
    EXPECT_EQ(overlay->current(), failure("error.transcription.failed"));
    executor.advance(3s);
    EXPECT_TRUE(controller->isIdle());
}

// A recording can end while the shortcut is still held: a microphone that goes away, or the time
// limit when a release never comes. What was heard is inserted, then the overlay says why the
// recording ended.
TEST_F(DictationLifecycle, ARecordingThatEndsByItselfInsertsWhatWasHeardThenSaysWhy)
{
    // Each ending stops the recording while the shortcut is still held down.
    struct Ending {
        const char* name;
        std::function<void(ControllerTest&)> end;
        const char* key;
    };
    const Ending endings[] = {
        {"the microphone stopped", [](ControllerTest& t) { t.capture().interrupt(); }, "error.microphone.interrupted"},
        {"the time limit",
         [](ControllerTest& t) {
             // One second short of the limit the recording is still open, and the next second
             // reaches recordingTimeLimit and ends it.
             t.executor.advance(VoiceInputController::recordingTimeLimit - 1s);
             EXPECT_TRUE(t.controller->isRecordingAudio()) << "recording up to the limit";
             t.executor.advance(1s);
         },
         "error.recording.timeLimit.format"},
    };
    // inserted is what the paste method should receive in that round, and saysWhy picks between
    // the ending's message and the copied display.
    struct Case {
        const char* name;
        InputTiming timing;
        bool copied;
        std::vector<std::string> inserted;
        bool saysWhy;
    };
    const Case cases[] = {
        {"batch", InputTiming::batch, false, {"聞こえた分"}, true},
        {"streaming", InputTiming::streaming, false, {}, true},
        // The text is on the pasteboard, not inserted: where it is matters more.
        {"streaming, copied", InputTiming::streaming, true, {}, false},
    };
    // Every ending is tried with every timing, which makes six rounds in all.
    for (const auto& ending : endings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ending.name) + ", " + c.name);
            overlay->clear();
            timing = c.timing;
            sessions.configure = [copied = c.copied](auto& session) { session.finishCopies = copied; };
            engine->enqueue(orvane::testing::FakeSpeechEngine::saying("聞こえた分"));
            // The paste fake keeps every earlier insertion, so only those made after this count
            // belong to the current round.
            const auto pasted = paste->inserted().size();
            press();
            speak(2);
            ending.end(*this);
            // Running until idle lets the ended recording finish transcribing and inserting before
            // the checks below.
            executor.runUntilIdle();

            // Slicing from pasted leaves out the insertions of earlier rounds; streaming timing
            // inserts nothing through the paste method.
            EXPECT_EQ(std::vector<std::string>(paste->inserted().begin() + static_cast<std::ptrdiff_t>(pasted),
                                               paste->inserted().end()),
                      c.inserted);
            // In streaming timing the session is finished with what was heard instead of a paste.
            if (c.timing == InputTiming::streaming) {
                EXPECT_EQ(sessions.sessions().back()->finishedWith(), "聞こえた分");
            }
            // Whatever the timing, what was heard reaches the history.
            EXPECT_EQ(history->records().back(), "聞こえた分");
            // For a copied session the copied display takes the place of the ending's message.
            const Shown shown =
                c.saysWhy ? failure(ending.key) : Shown{RecordingOverlayMode::copied, "overlay.copied", 0};
            EXPECT_EQ(overlay->current(), shown);
            // The shortcut is still held; letting go of it now changes nothing.
            release();
            EXPECT_EQ(overlay->current(), shown);
            // Three seconds end either display.
            executor.advance(3s);
            EXPECT_FALSE(overlay->isVisible());
            EXPECT_TRUE(controller->isIdle());
        }
    }
}

// The time limit counts from each recording's own start: the check an earlier recording left
// behind does not end a later one.
TEST_F(DictationLifecycle, TheTimeLimitCountsFromTheRecordingsOwnStart)
{
    dictate("最初");
    // Time now sits one minute before the limit counted from the first recording's start, and the
    // second press happens here.
    executor.advance(VoiceInputController::recordingTimeLimit - 1min);
    ASSERT_TRUE(controller->isIdle());
    engine->enqueue(orvane::testing::FakeSpeechEngine::saying("次"));
    press();
    // Two minutes later the first recording's limit has passed by a minute.
    executor.advance(2min);
    EXPECT_TRUE(controller->isRecordingAudio()) << "past the first recording's limit";
    // This brings the time since the second press to exactly recordingTimeLimit, which ends that
    // recording.
    executor.advance(VoiceInputController::recordingTimeLimit - 2min);
    EXPECT_FALSE(controller->isRecordingAudio());
    executor.runUntilIdle();
    // The recording ends with the time-limit message, just as a limit reached while the shortcut
    // is held does.
    EXPECT_EQ(overlay->current(), failure("error.recording.timeLimit.format"));
}

TEST_F(DictationLifecycle, ShowsLevelsOnlyWhileRecording)
{
    // Holding the transcription keeps the dictation unfinished after the release, so any level
    // that was not dropped would still reach the overlay.
    Gate transcribing;
    auto transcription = orvane::testing::FakeSpeechEngine::saying("文");
    transcription.gate = transcribing;
    engine->enqueue(std::move(transcription));
    press();
    capture().reportLevel(0.5f);
    capture().reportLevel(0.25f);
    EXPECT_EQ(overlay->current(), recordingAt(0)) << "levels reach the overlay through the main executor";
    // Running the executor delivers the two queued levels in the order they were reported.
    executor.runUntilIdle();
    EXPECT_THAT(overlay->shows(), ElementsAre(recordingAt(0), recordingAt(0.5f), recordingAt(0.25f)));

    speak();
    capture().reportLevel(0.75f); // measured before the release, handled after it
    controller->stopRecording();
    // This level is measured after the stop.
    capture().reportLevel(0.6f);
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isIdle());
    EXPECT_EQ(overlay->current(), recordingAt(0.25f)) << "no level reaches the overlay after the release";

    // Opening the gate lets the transcription finish, and the insertion shows that the late levels
    // did not disturb the dictation.
    transcribing.open();
    executor.runUntilIdle();
    EXPECT_THAT(paste->inserted(), ElementsAre("文"));
}

// A failure while the shortcut is still held ends the recording: the microphone closes, and the
// levels that still arrive leave the message on screen for its 3 seconds.
TEST_F(DictationLifecycle, AFailureBeforeTheReleaseStaysShownAndClosesTheMicrophone)
{
    // Every error fails the transcription before it reads any audio, while the shortcut is still
    // held.
    struct Case {
        const char* name;
        std::exception_ptr error;
        InputTiming timing;
        const char* key;
    };
    const std::vector<Case> cases{
        {"no model", errorOf(speech::SystemSpeechEngineError::modelDownloadUnavailable), InputTiming::batch,
         "error.model.download"},
        {"no audio format for the recogniser", errorOf(speech::SystemSpeechEngineError::audioFormatUnavailable),
         InputTiming::batch, "error.audio.format"},
        {"no converter", errorOf(speech::ConversionError::failedToCreateConverter), InputTiming::batch,
         "error.transcription.failed"},
        {"the speech server does not answer",
         std::make_exception_ptr(platform::SpeechServerUnavailable(platform::SpeechRecognizerError::serverNotAnswering,
                                                                   "ws://127.0.0.1:2700", "connection refused")),
         InputTiming::streaming, "error.speechServer.notAnswering.format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timing = c.timing;
        orvane::testing::FakeSpeechEngine::Transcription transcription;
        transcription.error = c.error;
        transcription.failsBeforeReading = true;
        engine->enqueue(std::move(transcription));
        overlay->clear();

        press();
        // The failure shows straight after the press, before any release.
        EXPECT_EQ(overlay->current(), failure(c.key));
        EXPECT_FALSE(controller->isRecordingAudio());
        EXPECT_TRUE(capture().isStopped()) << "the microphone is closed while the shortcut is still held";

        // The audio thread reports what it measured before the stop, and the shortcut is let go
        // while the message shows.
        capture().reportLevel(0.5f);
        // Two seconds and then 999 ms add up to 2999 ms since the failure appeared, one short of
        // three seconds. The levels and the release in between add no shows.
        executor.advance(1s);
        capture().reportLevel(0.7f);
        executor.advance(1s);
        release();
        capture().reportLevel(0.3f);
        executor.advance(1s - 1ms);
        // Only the first recording view and the failure were ever shown, so no late level redrew
        // the recording view.
        EXPECT_THAT(overlay->shows(), ElementsAre(recordingAt(0), failure(c.key)));
        EXPECT_TRUE(overlay->isVisible());

        // The last millisecond completes the three seconds and hides the message.
        executor.advance(1ms);
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_TRUE(controller->isIdle());
    }
}

TEST_F(DictationLifecycle, IgnoresLevelsOfAnAbandonedCapture)
{
    press();
    // The reference keeps the cancelled dictation's capture reachable after the new press makes a
    // fresh capture source.
    auto& abandoned = capture();
    controller->cancel();
    press();
    // This level belongs to a capture that is no longer current, so it is dropped.
    abandoned.reportLevel(0.9f);
    executor.runUntilIdle();
    EXPECT_EQ(overlay->current(), recordingAt(0));

    // A level from the new capture does reach the overlay.
    capture().reportLevel(0.4f);
    executor.runUntilIdle();
    EXPECT_EQ(overlay->current(), recordingAt(0.4f));
    release();
}

TEST_F(DictationLifecycle, CancelReturnsToIdleAtOnceInEveryState)
{
    press();
    const auto& recording = capture();
    // Cancel stops the microphone, hides the overlay and returns to idle without the executor
    // running.
    controller->cancel();
    EXPECT_TRUE(recording.isStopped());
    EXPECT_TRUE(controller->isIdle());
    EXPECT_FALSE(controller->isRecordingAudio());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(controller->recordingGeneration(), 2) << "one for the start, one for the cancel";

    controller->cancel();
    EXPECT_EQ(controller->recordingGeneration(), 3) << "also when idle";
    executor.advance(5s);
    // Each cancel hid the overlay, and the only show was the first recording view; the five
    // seconds that pass afterwards add nothing.
    EXPECT_EQ(overlay->hideCount(), 2u);
    EXPECT_THAT(overlay->shows(), ElementsAre(recordingAt(0)));
}

TEST_F(DictationLifecycle, CancelDuringTheFailureDisplayDoesNotDisturbTheNextDictation)
{
    // With nothing enqueued on the engine, this dictation ends in the empty-transcript message.
    press();
    release();
    EXPECT_EQ(overlay->current(), failure("error.transcription.empty"));
    // One second into the three-second display.
    executor.advance(1s);

    controller->cancel();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(controller->isIdle());

    engine->enqueue(orvane::testing::FakeSpeechEngine::saying("次の文"));
    press();
    speak();
    // Five seconds pass the point where the abandoned display's timer would have fired, and the
    // new recording must still be showing.
    executor.advance(5s);
    EXPECT_EQ(overlay->current(), recordingAt(0)) << "the abandoned display neither hides nor resets the new dictation";
    EXPECT_TRUE(controller->isRecordingAudio());

    release();
    EXPECT_THAT(paste->inserted(), ElementsAre("次の文"));
    EXPECT_TRUE(controller->isIdle());
}

// After `cancel` the abandoned dictation runs to its next check and then ends without touching
// the overlay, the history or the insertion target, wherever it was suspended.
TEST_F(DictationLifecycle, AnAbandonedDictationNeverActsAgain)
{
    // suspend leaves the dictation waiting at the named step; for most cases the gate holds it
    // there.
    struct Case {
        const char* where;
        std::function<void(ControllerTest&, Gate&)> suspend;
    };
    const std::vector<Case> cases{
        {"starting the capture",
         [](ControllerTest& t, Gate&) {
             // The held start waits on the capture rather than on the gate, and beginCapturing
             // below releases it.
             t.configureCapture = [](auto& capture) { capture.holdsStart = true; };
             t.press();
         }},
        {"transcribing",
         [](ControllerTest& t, Gate& gate) {
             auto transcription = orvane::testing::FakeSpeechEngine::saying("文");
             transcription.gate = gate;
             t.engine->enqueue(std::move(transcription));
             t.press();
             t.speak();
             t.release();
         }},
        {"post-processing",
         [](ControllerTest& t, Gate& gate) {
             // Gating the post-processor holds the dictation after transcription has finished.
             t.postProcessor->gate = gate;
             t.dictate("文");
         }},
        {"inserting",
         [](ControllerTest& t, Gate& gate) {
             t.paste->enqueue({nullptr, gate});
             t.dictate("文");
         }},
        {"finishing the streaming session",
         [](ControllerTest& t, Gate& gate) {
             t.timing = InputTiming::streaming;
             // finishGate holds the end of the streaming session.
             t.sessions.configure = [gate](auto& session) { session.finishGate = gate; };
             t.dictate("文");
         }},
        {"typing a streamed piece",
         [](ControllerTest& t, Gate& gate) {
             t.timing = InputTiming::streaming;
             // receiveGate holds the typing of a streamed piece.
             t.sessions.configure = [gate](auto& session) { session.receiveGate = gate; };
             t.dictate("文");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Gate gate;
        c.suspend(*this, gate);
        EXPECT_FALSE(controller->isIdle());
        const auto historyBefore = history->records().size();
        const auto insertedBefore = paste->attempts().size();

        controller->cancel();
        EXPECT_TRUE(capture().isStopped());
        // Counted after the cancel, so the cancel's own hide is not part of what must stay
        // unchanged.
        const auto overlayCalls = overlay->calls().size();
        // Every way the suspended step could resume is released: the gate opens, the capture
        // begins and five seconds pass.
        gate.open();
        capture().beginCapturing();
        executor.advance(5s);

        EXPECT_EQ(overlay->calls().size(), overlayCalls);
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_EQ(history->records().size(), historyBefore);
        EXPECT_EQ(paste->attempts().size(), insertedBefore);
        EXPECT_TRUE(controller->isIdle());

        // Restores the defaults for the next case.
        postProcessor->gate.reset();
        configureCapture = nullptr;
        sessions.configure = nullptr;
        timing = InputTiming::batch;
    }
}

TEST_F(DictationLifecycle, CancellingStopsThePieceBeingTypedAndTheSessionReceivesNoMore)
{
    timing = InputTiming::streaming;
    Gate typingGate;
    sessions.configure = [typingGate](auto& session) { session.receiveGate = typingGate; };
    orvane::testing::FakeSpeechEngine::Transcription transcription;
    // Three updates, each one extending the text by a single character.
    transcription.updates = {{1, speech::SpeechTranscriptionUpdate("一", std::nullopt, "", true)},
                             {2, speech::SpeechTranscriptionUpdate("一二", std::nullopt, "", true)},
                             {3, speech::SpeechTranscriptionUpdate("一二三", std::nullopt, "", true)}};
    engine->enqueue(std::move(transcription));
    press();
    speak(3);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    const auto session = sessions.sessions()[0];
    EXPECT_THAT(session->received(), ElementsAre("一")) << "the next update waits until the first is typed";

    // Cancel comes while the typing of the first piece is still waiting on the gate.
    controller->cancel();
    executor.runUntilIdle();
    EXPECT_EQ(session->cancelledReceives(), 1) << "keys still held back are not typed after all";
    // Opening the gate afterwards must neither let the remaining pieces through nor finish the
    // session.
    typingGate.open();
    executor.advance(5s);
    EXPECT_THAT(session->received(), ElementsAre("一"));
    EXPECT_EQ(session->finishedWith(), std::nullopt);
}

TEST_F(DictationLifecycle, ADestroyedControllerStopsItsCaptureAndItsDictationEnds)
{
    engine->enqueue(orvane::testing::FakeSpeechEngine::saying("文"));
    press();
    // The shared pointer keeps the capture available to check after the controller is gone.
    const auto recording = captures.back();
    speak();
    const auto overlayCalls = overlay->calls().size();

    // Destroying the controller stops the capture at once, and the time that passes afterwards
    // brings no insertion, no history entry and no overlay call.
    controller.reset();
    EXPECT_TRUE(recording->isStopped());
    executor.advance(5s);
    EXPECT_THAT(paste->attempts(), IsEmpty());
    EXPECT_THAT(history->records(), IsEmpty());
    EXPECT_EQ(overlay->calls().size(), overlayCalls);
}

TEST_F(DictationLifecycle, RefusesMissingCollaborators)
{
    // Every collaborator is given except the input history, which is null, and so creation must
    // throw.
    EXPECT_THROW((void)VoiceInputController::create(
                     {
                         .speechEngine = engine,
                         .insertionMethod = paste,
                         .streamingInsertionMethod = typing,
                         .postProcessor = postProcessor->processor(),
                         .inputTimingProvider = [] { return InputTiming::batch; },
                         .directInsertionMethodProvider = [] { return nullptr; },
                         .overlay = overlay,
                         .inputHistory = nullptr,
                         .captureFactory = [] { return std::make_shared<orvane::testing::FakeAudioCaptureSource>(); },
                         .streamingSessions = {},
                     },
                     executor, std::make_shared<orvane::testing::KeyStringTables>()),
                 std::invalid_argument);
}

} // namespace
} // namespace orvane::pipeline
