/*
 * Drives the voice input controller through streaming dictation using fakes: a scripted speech
 * engine, a streaming-session factory whose sessions record what they receive and what they finish
 * with, a manual executor, and recording doubles for overlay, history, paste and typing. Each test
 * shapes the next session through `sessions.configure` before dictating. It then checks the
 * session's received updates and its finish, the history records, the overlay, and whether the
 * controller is idle again. Virtual time on the executor decides when timed overlay messages end,
 * so tests advance it to watch them hide.
 */
#include "ControllerTest.h"

#include "speech/TextInsertionError.h"

namespace orvane::pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using orvane::testing::FakeStreamingSession;
using orvane::testing::Gate;

// Fixture that switches the inherited controller setup to streaming timing; every other fake comes
// from ControllerTest.
class StreamingDictation : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Assigned after the base setup has run, so it replaces any timing the base chose.
        timing = InputTiming::streaming;
    }

    // The engine reports `finalized` texts one per buffer, with a tentative tail that the
    // session must never see, and returns `transcript`.
    void scriptEngine(const std::vector<std::string>& finalized, const std::string& transcript)
    {
        orvane::testing::FakeSpeechEngine::Transcription transcription;
        for (std::size_t i = 0; i < finalized.size(); ++i) {
            // Update numbers start at 1, one per buffer. The first argument is the finalized text
            // with a trailing "…" as tentative tail, so a session that were fed the tail would
            // show "…" in `received()`; for {"今日は"} update 1 carries "今日は…", "今日は" and "…".
            transcription.updates.push_back({i + 1, speech::SpeechTranscriptionUpdate(finalized[i] + "…", finalized[i], "…", false)});
        }
        transcription.text = transcript;
        engine->enqueue(std::move(transcription));
    }

    // Latest session made; callers must make sure one exists, as back() on an empty vector is
    // undefined behaviour.
    std::shared_ptr<FakeStreamingSession> session() const { return sessions.sessions().back(); }
};

TEST_F(StreamingDictation, FeedsTheFinalizedTextsToTheSessionInOrderAndFinishesIt)
{
    Gate typingGate;
    // The lambda's copy of the gate is opened through `typingGate` later in the test, so each
    // receive by the session blocks until then.
    sessions.configure = [typingGate](auto& session) {
        session.receiveGate = typingGate;
        session.processedTranscriptValue = " 今日は、晴れ。\n";
    };
    // The trailing space in the transcript lets the finish check show that it gets trimmed.
    scriptEngine({"今日は", "今日は晴れ"}, "今日は晴れ ");
    press();
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(session()->construction, FakeStreamingSession::Construction::forFrontmostApplication);
    EXPECT_EQ(session()->insertionMethod, typing);

    // With the gate closed only the first update has reached the session; the second is held back
    // until the first is typed.
    speak(2);
    EXPECT_THAT(session()->received(), ElementsAre("今日は")) << "one update at a time: the second waits";
    release();
    EXPECT_EQ(session()->finishedWith(), std::nullopt) << "finishing waits until every update is typed";

    // Opening the gate and draining the executor lets the held update and then the finish go
    // through.
    typingGate.open();
    executor.runUntilIdle();
    EXPECT_THAT(session()->received(), ElementsAre("今日は", "今日は晴れ"));
    EXPECT_EQ(session()->finishedWith(), "今日は晴れ") << "the trimmed transcript";
    EXPECT_THAT(history->records(), ElementsAre("今日は、晴れ。")) << "the trimmed processed transcript";
    EXPECT_THAT(paste->attempts(), IsEmpty());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, MakesTheSessionBeforeTheCaptureSource)
{
    // Logging from configure puts "session made" in the same event log as the capture factory's
    // entry, so their order can be compared.
    sessions.configure = [this](auto&) { log->add("session made"); };
    dictate("文");
    ASSERT_GE(log->events.size(), 2u);
    EXPECT_EQ(log->events[0], "session made");
    EXPECT_EQ(log->events[1], "captureFactory");
}

TEST_F(StreamingDictation, ShowsTheCopiedMessageForTwoSecondsWhenTextWentToThePasteboard)
{
    sessions.configure = [](auto& session) { session.finishCopies = true; };
    dictate("コピーされる文");

    // Finishing through the pasteboard shows the copied message, and the controller stays busy
    // while it is up.
    EXPECT_EQ(overlay->current(), (Shown{RecordingOverlayMode::copied, "overlay.copied", 0}));
    EXPECT_THAT(history->records(), ElementsAre("コピーされる文"));
    EXPECT_FALSE(controller->isIdle());
    // At 1999 ms the message is still visible; the next 1 ms reaches two seconds, which hides it
    // and frees the controller.
    executor.advance(1999ms);
    EXPECT_TRUE(overlay->isVisible());
    executor.advance(1ms);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, CancelDuringTheCopiedDisplayHidesItAtOnce)
{
    sessions.configure = [](auto& session) { session.finishCopies = true; };
    dictate("文");
    executor.advance(1s);
    controller->cancel();
    // Overlay call count right after the cancel; advancing 5 s must add none, showing the copied
    // timer no longer fires.
    const auto calls = overlay->calls().size();
    EXPECT_FALSE(overlay->isVisible());
    executor.advance(5s);
    EXPECT_EQ(overlay->calls().size(), calls);
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, RecordsTheStreamedTranscriptWhenFinishingFails)
{
    sessions.configure = [](auto& session) {
        // Finishing throws a system_error carrying the event-creation insertion error, which the
        // overlay shows as "error.insertion.event".
        session.finishError = std::make_exception_ptr(std::system_error(speech::TextInsertionError::eventCreationFailed));
        session.processedTranscriptValue = "途中まで入力された文";
    };
    dictate("途中まで入力された文");

    EXPECT_THAT(history->records(), ElementsAre("途中まで入力された文"));
    EXPECT_EQ(overlay->current(), failure("error.insertion.event"));
    const auto& events = log->events;
    // Comparing the two find iterators checks that the history record was logged before the
    // failure was shown.
    EXPECT_LT(std::find(events.begin(), events.end(), "history: 途中まで入力された文"),
              std::find(events.begin(), events.end(), "overlay: show(failure, \"error.insertion.event\", 0)"));
    executor.advance(3s);
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, RecordsNothingWhenTheProcessedTranscriptIsBlank)
{
    // Only whitespace, so trimming leaves nothing: no record and no failure message.
    sessions.configure = [](auto& session) { session.processedTranscriptValue = " \n "; };
    dictate("えーと");
    EXPECT_EQ(session()->finishedWith(), "えーと");
    EXPECT_THAT(history->records(), IsEmpty());
    EXPECT_FALSE(overlay->isVisible()) << "an emptied streamed text is no failure: the session had nothing to type";
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, SilenceIsAnEmptyTranscriptAndTheSessionIsNotFinished)
{
    // An empty transcript still makes a session, but it is never finished.
    dictate("");
    EXPECT_EQ(overlay->current(), failure("error.transcription.empty"));
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(session()->finishedWith(), std::nullopt);
    EXPECT_THAT(history->records(), IsEmpty());
}

TEST_F(StreamingDictation, FailsWhenNoSessionCouldBeMade)
{
    // The factory yields no session, so nothing is typed or recorded.
    sessions.makesNoSession = true;
    dictate("文");
    EXPECT_EQ(overlay->current(), failure("error.transcription.empty"))
        << "the controller's own errors share the empty-transcript message";
    EXPECT_THAT(history->records(), IsEmpty());
    EXPECT_THAT(typing->attempts(), IsEmpty());
    executor.advance(3s);
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingDictation, TheDirectMethodGetsASessionWhoseTargetIsAlwaysCurrent)
{
    // With the direct method set to `tryIt`, the session is built with a target check instead of
    // for the frontmost application.
    direct = tryIt;
    dictate("試しに");

    ASSERT_EQ(sessions.sessions().size(), 1u);
    const auto& made = *session();
    EXPECT_EQ(made.construction, FakeStreamingSession::Construction::withTargetCheck);
    EXPECT_EQ(made.insertionMethod, tryIt);
    ASSERT_TRUE(made.targetIsCurrent);
    EXPECT_TRUE(made.targetIsCurrent());
    ASSERT_TRUE(made.copyToClipboard);
    // The clipboard callback is called with a marker text, which must then appear in no logged
    // event.
    made.copyToClipboard("どこにも行かない");
    EXPECT_THAT(log->events, ::testing::Not(::testing::Contains(::testing::HasSubstr("どこにも行かない"))));
    EXPECT_THAT(history->records(), ElementsAre("試しに"));
}

TEST_F(StreamingDictation, TheSessionPostProcessesWithTheControllersPostProcessor)
{
    dictate("文");
    ASSERT_TRUE(session()->postProcessor.has_value());
    executor.runUntilIdle();
    // Runs the session's post-processor on the executor; its input turning up in the controller's
    // fake post-processor shows it is the controller's own.
    auto processing = async::spawn(executor, session()->postProcessor->processText("えーと"));
    executor.runUntilIdle();
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("えーと"));
    EXPECT_EQ(processing.get().text, "えーと");
}

} // namespace
} // namespace orvane::pipeline
