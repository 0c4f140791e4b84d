// A whole dictation through the application model, from the user's key press on the desktop to
// the text in the target application and the entry in the history, with fakes of every port.
#include "AppModelTest.h"

#include "insertion/ClipboardTextInsertion.h"
#include "platform/KeyboardEvent.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace orvane::app {
namespace {

using ::testing::ElementsAre;

class AppModelEndToEndTest : public AppModelTest {};

TEST_F(AppModelEndToEndTest, APressOfTheShortcutPastesTheCleanedTranscriptAndRecordsIt)
{
    makeModel();
    recognizerWillHear("えーと、今日はいい天気です");

    keyboard.press(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->current()->mode, pipeline::RecordingOverlayMode::recording);
    ASSERT_EQ(engines.size(), 1U);
    EXPECT_EQ(engines[0]->chosenDevice, 7U);

    speak(3);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    executor.advance(1s);

    ASSERT_EQ(model->inputHistory().entries().size(), 1U);
    EXPECT_EQ(model->inputHistory().entries()[0].text, "今日はいい天気です");
    EXPECT_TRUE(std::filesystem::exists(model->inputHistory().filePath()));
    // Pasted with Command-V from the program's own event source, then the empty pasteboard is back.
    const auto& posted = keyboardEvents->posted();
    ASSERT_EQ(posted.size(), 2U);
    EXPECT_EQ(posted[0].event.keyCode, insertion::ClipboardTextInsertion::pasteKeyCode);
    EXPECT_EQ(posted[0].event.sourceUserData, platform::ownEventMarker);
    EXPECT_EQ(pasteboard->itemCount(), 0U);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(model->voiceInputController().isIdle());
}

TEST_F(AppModelEndToEndTest, InStreamingTimingTheTextIsTypedIntoTheFrontmostWindow)
{
    workspace->frontmostProcess = 200;
    windowList->windows = {testing::FakeWindowList::normalWindow(200, 31)};
    makeModel();
    model->setInputTiming(pipeline::InputTiming::streaming);
    recognizer->resultsAfterBlocks = {{}, {{"えーと、今日は", true}}};
    recognizerWillHear("いい天気です");

    dictateWithDefaultShortcut();
    executor.advance(1s);

    ASSERT_EQ(model->inputHistory().entries().size(), 1U);
    EXPECT_EQ(model->inputHistory().entries()[0].text, "今日はいい天気です");
    EXPECT_THAT(keyboardEvents->typedStrings(), ElementsAre(u"今日は", u"いい天気です"));
    EXPECT_EQ(pasteboard->changeCount(), 0);
}

} // namespace
} // namespace orvane::app
