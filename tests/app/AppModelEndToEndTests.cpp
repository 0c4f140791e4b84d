// A whole dictation through the application model, from the user's key press on the desktop to
// the text in the target application and the entry in the history, with fakes of every port.
#include "AppModelTest.h"

#include "insertion/ClipboardTextInsertion.h"
#include "platform/KeyboardEvent.h"
#include "speech/MicrophoneCapture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace orvane::app {
namespace {

using ::testing::ElementsAre;

class AppModelEndToEndTest : public AppModelTest {};

TEST_F(AppModelEndToEndTest, APressOfTheShortcutPastesTheCleanedTranscriptAndRecordsIt)
{
    makeModel();
    // The expected history text below lacks the leading "えーと、", so the filler is removed between
    // recognition and insertion.
    recognizerWillHear("えーと、今日はいい天気です");

    keyboard.press(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->current()->mode, pipeline::RecordingOverlayMode::recording);
    ASSERT_EQ(engines.size(), 1U);
    // 7 is the object ID of the fixture's only microphone, so the engine recorded from the default
    // input.
    EXPECT_EQ(engines[0]->chosenDevice, 7U);

    speak(3);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    // The second of virtual time goes past the paste's wait, so the pasteboard has been restored
    // by the checks below.
    executor.advance(1s);

    ASSERT_EQ(model->inputHistory().entries().size(), 1U);
    EXPECT_EQ(model->inputHistory().entries()[0].text, "今日はいい天気です");
    EXPECT_TRUE(std::filesystem::exists(model->inputHistory().filePath()));
    // Pasted with Command-V from the program's own event source, then the empty pasteboard is back.
    const auto& posted = keyboardEvents->posted();
    ASSERT_EQ(posted.size(), 2U);
    EXPECT_EQ(posted[0].event.keyCode, insertion::ClipboardTextInsertion::pasteKeyCode);
    EXPECT_EQ(posted[0].event.sourceUserData, platform::ownEventMarker);
    // The fixture's pasteboard starts empty, so zero items means its contents were put back after
    // the paste.
    EXPECT_EQ(pasteboard->itemCount(), 0U);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(model->voiceInputController().isIdle());
}

TEST_F(AppModelEndToEndTest, InStreamingTimingTheTextIsTypedIntoTheFrontmostWindow)
{
    // Process 200 is made frontmost and given a normal window, so streaming input has a window to
    // type into.
    workspace->frontmostProcess = 200;
    windowList->windows = {testing::FakeWindowList::normalWindow(200, 31)};
    makeModel();
    model->setInputTiming(pipeline::InputTiming::streaming);
    // Nothing comes back after the first block, then a final result after the second: the text
    // arrives mid-dictation, before the release.
    recognizer->resultsAfterBlocks = {{}, {{"えーと、今日は", true}}};
    recognizerWillHear("いい天気です");

    dictateWithDefaultShortcut();
    executor.advance(1s);

    ASSERT_EQ(model->inputHistory().entries().size(), 1U);
    EXPECT_EQ(model->inputHistory().entries()[0].text, "今日はいい天気です");
    // Each final piece is typed as it comes, with its filler already removed, and the rest follows
    // at finalize.
    EXPECT_THAT(keyboardEvents->typedStrings(), ElementsAre(u"今日は", u"いい天気です"));
    // An unchanged change count shows that streaming input never went through the pasteboard.
    EXPECT_EQ(pasteboard->changeCount(), 0);
}

TEST_F(AppModelEndToEndTest, AMicrophoneUnpluggedMidDictationPastesWhatWasHeardAndSaysTheRecordingWasCut)
{
    makeModel();
    recognizerWillHear("今日は");
    keyboard.press(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    speak(2);

    ASSERT_TRUE(engines.back()->interrupt());
    // Past the paste's wait before the pasteboard is put back.
    executor.advance(1s);
    ASSERT_EQ(model->inputHistory().entries().size(), 1U);
    EXPECT_EQ(model->inputHistory().entries()[0].text, "今日は");
    // The shortcut has not been released yet, so the paste comes from the interruption itself, not
    // from the key going up.
    EXPECT_EQ(keyboardEvents->posted().size(), 2U) << "pasted while the shortcut is still held";
    EXPECT_EQ(overlay->current(),
              (testing::RecordingOverlay::Shown{pipeline::RecordingOverlayMode::failure, "error.microphone.interrupted", 0}));

    keyboard.release(platform::KeyCode::rightOption);
    // Three seconds cover the failure overlay's display before it hides.
    executor.advance(3s);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(model->voiceInputController().isIdle());
    EXPECT_FALSE(engines.back()->isRunning);
}

// A sound server that takes the recording and never makes it ready.
TEST_F(AppModelEndToEndTest, AMicrophoneThatNeverStartsFailsTheDictationAndTheNextPressWorks)
{
    // Two ways a stalled start can end, each with the overlay message expected for it.
    struct Case {
        const char* name;
        std::function<void()> then;
        const char* shown;
    };
    const Case cases[] = {
        {"the shortcut is released",
         [this] {
             keyboard.release(platform::KeyCode::rightOption);
             executor.runUntilIdle();
         },
         "error.transcription.failed"},
        {"the shortcut stays held", [this] { executor.advance(speech::MicrophoneCapture::engineStartTimeLimit); },
         "error.microphone.timeout"},
    };
    makeModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the press because engines are scripted when they are made, and a new engine
        // is made for each dictation.
        configureEngine = [](testing::FakeAudioEngine::Probe& probe) { probe.holdsStart = true; };
        keyboard.press(platform::KeyCode::rightOption);
        executor.runUntilIdle();
        // A release before the start completes gives a transcription failure; holding past the
        // start limit gives the microphone timeout.
        c.then();
        EXPECT_EQ(overlay->current(),
                  (testing::RecordingOverlay::Shown{pipeline::RecordingOverlayMode::failure, c.shown, 0}));
        EXPECT_FALSE(engines.back()->isStartPending()) << "the engine was stopped";
        keyboard.release(platform::KeyCode::rightOption);
        executor.advance(3s);
        EXPECT_TRUE(model->voiceInputController().isIdle());

        // Cleared so the next engine starts normally, proving the failed start left nothing that
        // blocks later dictations.
        configureEngine = nullptr;
        // Counted here because the loop runs twice and the history keeps entries from the earlier
        // pass.
        const auto entries = model->inputHistory().entries().size();
        recognizerWillHear("次は動く");
        dictateWithDefaultShortcut();
        executor.advance(1s);
        ASSERT_EQ(model->inputHistory().entries().size(), entries + 1);
        // Index 0 is the dictation just made, which is the newest entry.
        EXPECT_EQ(model->inputHistory().entries()[0].text, "次は動く");
    }
}

} // namespace
} // namespace orvane::app
