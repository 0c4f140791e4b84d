// The onboarding try-out: dictation into the onboarding window's own field while its try-out
// step is on screen in the key window, and what ends it.
#include "AppModelTest.h"

#include "async/Spawn.h"

#include <gmock/gmock.h>

namespace orvane::app {
namespace {

// Positions in the onboarding flow's steps as these tests use them: 5 is the try-out step, 4 the
// shortcut step.
constexpr std::size_t tryItIndex = 5;
constexpr std::size_t shortcutIndex = 4;

class DirectTypingTest : public AppModelTest {
protected:
    // The onboarding window in front, showing step `index`, as the view reports a step change.
    OnboardingFlowModel& showOnboardingAt(std::size_t index)
    {
        // A model already made is kept, so this helper can be called more than once in one test
        // and reuse the same model.
        if (!model) makeModel();
        model->showOnboardingWindow(false);
        model->onboardingFlow()->setStepIndex(index);
        // Step changes are not seen until this re-evaluation, so every step change in these tests
        // is followed by it.
        model->updateDirectTypingState();
        executor.runUntilIdle();
        return *model->onboardingFlow();
    }

    testing::FakeWindow& onboardingWindow() { return *windows->window("onboarding"); }

    bool isDirectTyping() const { return model->directTypingInsertionState().isActive; }
};

TEST_F(DirectTypingTest, IsOnExactlyWhileTheTryOutStepIsOnScreenInTheKeyWindow)
{
    auto& flow = showOnboardingAt(0);
    // The insertion method exists on any step; only `isActive` follows the step and the key
    // window.
    ASSERT_NE(model->directTypingInsertionState().insertionMethod, nullptr);
    EXPECT_EQ(model->directTypingInsertionState().insertionMethod->identifier(), "onboarding-try-it-direct");
    // Goes two past the last step, so indices out of range must not turn direct typing on either.
    for (std::size_t index = 0; index < flow.steps().size() + 2; ++index) {
        flow.setStepIndex(index);
        model->updateDirectTypingState();
        EXPECT_EQ(isDirectTyping(), index == tryItIndex) << "step index " << index;
    }

    flow.setStepIndex(tryItIndex);
    model->updateDirectTypingState();
    ASSERT_TRUE(isDirectTyping());
    // The window's key changes reach the model through its observers.
    windowSystem->activateOtherApplication();
    EXPECT_FALSE(isDirectTyping());
    // Nothing else is called: the onboarding window becoming key again turns direct typing back
    // on.
    onboardingWindow().becomeKey();
    EXPECT_TRUE(isDirectTyping());
}

TEST_F(DirectTypingTest, ThePressOnTheTryOutStepDictatesIntoTheFieldAlthoughTheProgramIsActive)
{
    auto& flow = showOnboardingAt(tryItIndex);
    // `showOnboardingAt` leaves the program active, where a press is otherwise ignored (see the
    // shortcut step below).
    ASSERT_TRUE(application->active);
    recognizerWillHear("えーと、こんにちは");

    dictateWithDefaultShortcut();
    executor.advance(1s);

    // The leading filler and its comma are gone from what was heard, and the rest lands in the
    // field.
    EXPECT_EQ(flow.tryItText(), "こんにちは");
    // The text reaches the field directly: no key events are posted and the pasteboard is never
    // changed.
    EXPECT_TRUE(keyboardEvents->posted().empty());
    EXPECT_EQ(pasteboard->changeCount(), 0);

    // On another step the program's own window is in front: the press is ignored.
    flow.setStepIndex(shortcutIndex);
    model->updateDirectTypingState();
    const auto dictations = engines.size();
    keyboard.press(platform::KeyCode::rightOption);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    EXPECT_EQ(engines.size(), dictations);
}

TEST_F(DirectTypingTest, LeavingTheTryOutCancelsTheRunningDictation)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"next step",
         [this] {
             model->onboardingFlow()->advance();
             model->updateDirectTypingState();
         }},
        {"another application", [this] { windowSystem->activateOtherApplication(); }},
        {"settings window", [this] { model->showSettingsWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& flow = showOnboardingAt(tryItIndex);
        // Cleared because the same model and flow are reused across the cases.
        flow.setTryItText("");
        recognizerWillHear("こんにちは");
        keyboard.press(platform::KeyCode::rightOption);
        executor.runUntilIdle();
        speak(2);
        ASSERT_FALSE(model->voiceInputController().isIdle());

        // Leaving cancels at once: the controller is idle and the overlay hidden without running
        // the executor.
        c.leave();
        EXPECT_FALSE(isDirectTyping());
        EXPECT_TRUE(model->voiceInputController().isIdle());
        EXPECT_FALSE(overlay->isVisible());

        // A release after the cancel starts no processing: nothing reaches the field, the keyboard
        // or the history.
        keyboard.release(platform::KeyCode::rightOption);
        executor.advance(5s);
        EXPECT_EQ(flow.tryItText(), "");
        EXPECT_TRUE(keyboardEvents->posted().empty());
        EXPECT_TRUE(model->inputHistory().entries().empty());
    }
}

TEST_F(DirectTypingTest, TextArrivingAfterDirectTypingEndedIsDropped)
{
    auto& flow = showOnboardingAt(tryItIndex);
    // The method is kept after direct typing ends, as a dictation still running would hold it.
    const auto method = model->directTypingInsertionState().insertionMethod;
    async::spawn(executor, method->insert("あ"));
    executor.runUntilIdle();
    EXPECT_EQ(flow.tryItText(), "あ");

    windowSystem->activateOtherApplication();
    // An insert that arrives late completes without throwing, but its text is discarded.
    const auto late = async::spawn(executor, method->insert("い"));
    executor.runUntilIdle();
    EXPECT_EQ(flow.tryItText(), "あ");
    EXPECT_NO_THROW(late.get());
}

TEST_F(DirectTypingTest, AShortcutCaptureLastsOnlyOnTheShortcutStepWhileTheWindowIsKey)
{
    makeModel();
    // Without an onboarding a capture does not survive a re-evaluation.
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});
    model->updateDirectTypingState();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());

    auto& flow = showOnboardingAt(shortcutIndex);
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});
    model->updateDirectTypingState();
    // On the shortcut step in the key window the capture survives re-evaluation.
    EXPECT_TRUE(model->shortcutCapture().isCapturing());

    flow.advance();
    model->updateDirectTypingState();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());

    // Losing the keyboard ends it on any step.
    flow.setStepIndex(shortcutIndex);
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});
    // Losing the keyboard ends the capture without any call to `updateDirectTypingState`.
    windowSystem->activateOtherApplication();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
}

} // namespace
} // namespace orvane::app
