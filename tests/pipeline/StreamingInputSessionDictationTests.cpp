/*
 * Runs streaming dictations through the full controller fixture, but with real
 * StreamingInputSession objects built over a fake workspace, window list and pasteboard. SetUp
 * puts the editor's window 11 in front and then switches timing to streaming. The tests check
 * three things: pieces are typed as the engine finalizes them, text after an application switch
 * lands on the pasteboard with the copied notice, and the direct try-out method types every piece
 * whatever is in front.
 */
#include "ControllerTest.h"

#include "pipeline/StreamingInputSession.h"
#include "support/FakePasteboard.h"
#include "support/FakeWindowList.h"
#include "support/FakeWorkspace.h"

namespace orvane::pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr platform::ProcessIdentifier editor = 500;
constexpr platform::ProcessIdentifier browser = 600;

// Streaming dictations through the controller with real sessions against a fake desktop.
class StreamingIntoTheDesktop : public ControllerTest {
protected:
    void SetUp() override
    {
        // The editor's window 11 is in front before any session exists.
        focus(editor, 11);
        ControllerTest::SetUp();
        // Set after the base SetUp; the timing provider reads this field when called, so the
        // controller still sees streaming.
        timing = InputTiming::streaming;
    }

    StreamingSessionFactory streamingSessionFactory() override
    {
        // Replaces the fakes; the base SetUp calls this, so each dictation gets a real session on
        // the test's executor.
        return StreamingInputSession::factory({workspace, windowList, pasteboard}, executor);
    }

    void focus(platform::ProcessIdentifier application, std::int64_t window)
    {
        // A single normal window, so the application in front always has one to target.
        workspace.frontmostProcess = application;
        windowList.windows = std::vector<platform::WindowListEntry>{
            orvane::testing::FakeWindowList::normalWindow(application, window)};
    }

    // The engine finalizes "今日は" with the first buffer and "今日は晴れ" with the second.
    void scriptTwoPieces()
    {
        orvane::testing::FakeSpeechEngine::Transcription transcription;
        // The second update's text starts with the first, so only the added part is typed.
        transcription.updates.push_back({1, speech::SpeechTranscriptionUpdate("今日は", "今日は", "", true)});
        transcription.updates.push_back({2, speech::SpeechTranscriptionUpdate("今日は晴れ", "今日は晴れ", "", true)});
        engine->enqueue(std::move(transcription));
    }

    orvane::testing::FakeWorkspace workspace;
    orvane::testing::FakeWindowList windowList;
    orvane::testing::FakePasteboard pasteboard;
};

TEST_F(StreamingIntoTheDesktop, TypesEachPieceWhileTheUserSpeaks)
{
    scriptTwoPieces();
    press();
    speak();
    // The first piece is typed while recording goes on, before release.
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    speak();
    release();
    // Only the added part of the second update is typed; the history keeps the whole transcript.
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は", "晴れ"));
    EXPECT_THAT(history->records(), ElementsAre("今日は晴れ"));
    // Nothing was held back, so the pasteboard is never written.
    EXPECT_FALSE(pasteboard.string().has_value());
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingIntoTheDesktop, CopiesWhatComesAfterASwitchToAnotherApplication)
{
    scriptTwoPieces();
    press();
    speak();
    focus(browser, 21);
    // 150ms gives the session's target monitor a check, which sees the browser in front before the
    // next buffer.
    executor.advance(150ms);
    speak();
    release();

    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    EXPECT_EQ(pasteboard.string(), "晴れ");
    // The overlay shows the copied notice with its message key.
    EXPECT_EQ(overlay->current(), (Shown{RecordingOverlayMode::copied, "overlay.copied", 0}));
    EXPECT_THAT(history->records(), ElementsAre("今日は晴れ"));
    // Idle is checked only after 2s have passed on the executor.
    executor.advance(2s);
    EXPECT_TRUE(controller->isIdle());
}

TEST_F(StreamingIntoTheDesktop, TheTryOutTypesIntoItsFieldWhateverIsInFront)
{
    // With a direct method set, the controller uses tryIt instead of typing, and the focus change
    // below does not stop it.
    direct = tryIt;
    scriptTwoPieces();
    press();
    speak();
    focus(browser, 21);
    executor.advance(1s);
    speak();
    release();
    EXPECT_THAT(tryIt->inserted(), ElementsAre("今日は", "晴れ"));
    // The streaming insertion method is never even tried.
    EXPECT_THAT(typing->attempts(), IsEmpty());
    EXPECT_FALSE(pasteboard.string().has_value());
}

} // namespace
} // namespace orvane::pipeline
