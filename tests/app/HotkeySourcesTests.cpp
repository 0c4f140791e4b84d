// The shortcut's two sources, the hotkey monitor on the X11 keyboard and the remote control that a
// desktop's key binding calls: one key seen by both is one press, and a release that never comes
// neither starts a second dictation nor records for good.
#include "AppModelTest.h"

#include <string>
#include <vector>

namespace orvane::app {
namespace {

using Source = AppModel::HotkeySource;

enum class Action {
    shortcutPress,   // the user presses the shortcut on the X11 keyboard
    shortcutRelease, // and lets go of it
    remotePress,     // orvane hotkey press
    remoteRelease,   // orvane hotkey release
    finish,          // the dictation runs to its end
};

struct Step {
    Action action;
    bool recordingAfter;
};

class HotkeySourcesTest : public AppModelTest {
protected:
    void act(Action action)
    {
        switch (action) {
        case Action::shortcutPress:
            keyboard.press(platform::KeyCode::rightOption);
            break;
        case Action::shortcutRelease:
            keyboard.release(platform::KeyCode::rightOption);
            break;
        case Action::remotePress:
            model->handleHotkeyPress(Source::remoteControl);
            break;
        case Action::remoteRelease:
            model->handleHotkeyRelease(Source::remoteControl);
            break;
        case Action::finish:
            executor.advance(10s);
            break;
        }
        executor.runUntilIdle();
    }
};

TEST_F(HotkeySourcesTest, OneKeySeenByBothSourcesIsOnePressAndTheFirstReleaseEndsIt)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    using enum Action;
    const std::vector<Case> cases{
        {"the remote control alone", {{remotePress, true}, {remoteRelease, false}}},
        {"the remote press during the shortcut's, the shortcut let go first",
         {{shortcutPress, true}, {remotePress, true}, {shortcutRelease, false}, {remoteRelease, false}}},
        {"the remote press during the shortcut's, the remote release first",
         {{shortcutPress, true}, {remotePress, true}, {remoteRelease, false}, {shortcutRelease, false}}},
        {"the shortcut's press during the remote one",
         {{remotePress, true}, {shortcutPress, true}, {shortcutRelease, false}, {remoteRelease, false}}},
        {"a second remote press is the release that never came", {{remotePress, true}, {remotePress, false}}},
        {"a release of a source that did not press leaves the recording alone",
         {{shortcutPress, true}, {remoteRelease, true}, {shortcutRelease, false}}},
    };
    makeModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recognizerWillHear("今日は");
        const auto dictations = engines.size();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            act(c.steps[i].action);
            EXPECT_EQ(model->voiceInputController().isRecordingAudio(), c.steps[i].recordingAfter) << "step " << i;
        }
        EXPECT_EQ(engines.size(), dictations + 1) << "one dictation";
        act(finish);
        EXPECT_TRUE(model->voiceInputController().isIdle());
    }
    EXPECT_EQ(model->inputHistory().entries().size(), cases.size());
}

// The release of the other source that comes after the first one ended the press is late, not a
// release of the next recording.
TEST_F(HotkeySourcesTest, ALateReleaseDoesNotEndTheNextRecording)
{
    makeModel();
    for (const auto action : {Action::shortcutPress, Action::remotePress, Action::shortcutRelease, Action::finish,
                              Action::shortcutPress, Action::remoteRelease})
        act(action);
    EXPECT_TRUE(model->voiceInputController().isRecordingAudio());
    EXPECT_EQ(engines.size(), 2U);
}

// A remote release that never comes: the recording ends at the time limit, says so, and the next
// press starts a dictation rather than acting as that release.
TEST_F(HotkeySourcesTest, AtTheTimeLimitTheHeldPressEndsAndTheNextPressStartsAfresh)
{
    makeModel();
    recognizerWillHear("今日は");
    act(Action::remotePress);
    speak(2);
    executor.advance(pipeline::VoiceInputController::recordingTimeLimit);
    EXPECT_FALSE(model->voiceInputController().isRecordingAudio());
    // Past the paste's wait before the pasteboard is put back.
    executor.advance(1s);
    ASSERT_TRUE(overlay->current().has_value());
    EXPECT_EQ(overlay->current()->text, "error.recording.timeLimit.format");
    ASSERT_EQ(model->inputHistory().entries().size(), 1U);

    act(Action::finish);
    act(Action::remotePress);
    EXPECT_TRUE(model->voiceInputController().isRecordingAudio());
    EXPECT_EQ(engines.size(), 2U);
    act(Action::remoteRelease);
    EXPECT_FALSE(model->voiceInputController().isRecordingAudio());
}

} // namespace
} // namespace orvane::app
