/*
 * Tests UnicodeKeyboardTextInsertion, which first offers the text to the focused accessibility
 * element. When that element is missing or refuses, it types the text as synthetic key events
 * carrying up to 20 UTF-16 units each. Events go to the frontmost process reported by the
 * workspace fake, to an explicit target process and window, or to the HID tap when there is no
 * frontmost process. All events are created before any is posted, deliveries may be held back or
 * withdrawn, and an optional input-method switch is held in direct input while keys are typed.
 */
#include "InsertionTest.h"

#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/KeyboardEvent.h"
#include "speech/TextInsertionError.h"
#include "support/FakeInputMethodSwitch.h"
#include "support/FakeWorkspace.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::insertion {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Posted = testing::FakeKeyboardEventPoster::Posted;
using speech::TextInsertionError;

// An arbitrary process id that SetUp makes the fake workspace report as frontmost before each
// test.
constexpr platform::ProcessIdentifier frontmostApplication = 4242;

class UnicodeKeyboardInsertion : public InsertionTest {
protected:
    void SetUp() override { workspace.frontmostProcess = frontmostApplication; }

    // ASCII only, so the byte length equals the UTF-16 length and chunk sizes are easy to predict.
    static std::string text(std::size_t units) { return std::string(units, 'k'); }

    testing::FakeWorkspace workspace;
    // Built with the background executor, where the tests expect all platform work to happen.
    UnicodeKeyboardTextInsertion typing{accessibility, events, workspace, background};
};

TEST_F(UnicodeKeyboardInsertion, GivesTheTextToTheFocusedElementWhenItTakesIt)
{
    accessibility.focusedElementAcceptsText = true;
    const auto outcome = insert(typing, "今日は晴れ");
    EXPECT_FALSE(outcome.error);
    EXPECT_THAT(accessibility.acceptedTexts(), ElementsAre("今日は晴れ"));
    EXPECT_THAT(events.sourceStates(), IsEmpty()) << "no keyboard events at all";
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(UnicodeKeyboardInsertion, TypesTheTextWhenNoFocusedElementTakesIt)
{
    // events is reset on each pass but accessibility is not. After the loop selectedTextWrites
    // holds one write, from the refusing element, because with no focused element nothing is
    // written.
    for (const bool hasFocusedElement : {true, false}) {
        SCOPED_TRACE(hasFocusedElement ? "the element refuses" : "no focused element");
        accessibility.hasFocusedElement = hasFocusedElement;
        events = {};
        const auto outcome = insert(typing, "晴れ😀");
        EXPECT_FALSE(outcome.error);
        EXPECT_THAT(accessibility.acceptedTexts(), IsEmpty());
        EXPECT_THAT(events.typedStrings(), ElementsAre(u"晴れ😀"));
    }
    EXPECT_THAT(accessibility.selectedTextWrites(), ElementsAre("晴れ😀")) << "the element was asked first";
}

TEST_F(UnicodeKeyboardInsertion, PostsAMarkedKeyDownAndKeyUpPerChunkToTheFrontmostApplication)
{
    // 21 units give one chunk of 20 and one of 1, each sent as a key-down and key-up pair.
    const auto outcome = insert(typing, text(21));
    EXPECT_FALSE(outcome.error);
    EXPECT_THAT(events.sourceStates(), ElementsAre(platform::EventSourceStateID::hidSystemState));

    const auto event = [](bool isKeyDown, std::size_t units) {
        platform::SyntheticKeyboardEvent e;
        e.keyCode = 0;
        e.isKeyDown = isKeyDown;
        e.unicodeString = std::u16string(units, u'k');
        e.sourceUserData = platform::ownEventMarker;
        return Posted{frontmostApplication, e, std::nullopt};
    };
    const std::vector<Posted> expected = {event(true, 20), event(false, 20), event(true, 1), event(false, 1)};
    ASSERT_EQ(events.posted().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events.posted()[i].process, expected[i].process) << i;
        EXPECT_EQ(events.posted()[i].event, expected[i].event) << i << ": no flags, key code 0, the marker";
    }
}

TEST_F(UnicodeKeyboardInsertion, TwentyUnitsAreOnePress)
{
    EXPECT_FALSE(insert(typing, text(20)).error);
    // Exactly at the limit a single chunk suffices: one key-down and one key-up.
    EXPECT_EQ(events.posted().size(), 2u);
}

TEST_F(UnicodeKeyboardInsertion, PostsEveryChunkAtOnceAndReturnsOnceTheKeysAreDelivered)
{
    events.holdsDeliveries = true;
    // 41 units make chunks of 20, 20 and 1, and all three are typed at once, before any is
    // delivered.
    const auto handle = start(typing, text(41));
    EXPECT_EQ(events.typedStrings().size(), 3u);
    // A minute of virtual time does not finish the insertion, because completion waits for
    // delivery and not for a timer.
    executor.advance(1min);
    EXPECT_FALSE(handle.isDone()) << "the keys are held back";
    events.deliverHeld();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
}

TEST_F(UnicodeKeyboardInsertion, PostsToTheHidEventTapWithoutAFrontmostApplication)
{
    workspace.frontmostProcess = std::nullopt;
    // 30 units give two chunks and four events, none with a target process.
    EXPECT_FALSE(insert(typing, text(30)).error);
    ASSERT_EQ(events.posted().size(), 4u);
    for (const auto& posted : events.posted()) EXPECT_EQ(posted.process, std::nullopt);
}

TEST_F(UnicodeKeyboardInsertion, TypesIntoTheTargetsWindowOnlyAndReturnsWhatDidNotGoIn)
{
    // Process 77 and a window id, both of which every event must carry.
    const platform::KeyboardEventTarget target{77, 0x1200007};
    const auto outcome = insert(typing, text(25), target);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.untyped, "");
    ASSERT_EQ(events.posted().size(), 4u);
    for (const auto& posted : events.posted()) {
        EXPECT_EQ(posted.process, 77);
        EXPECT_EQ(posted.window, 0x1200007);
    }

    // The user moved to another window after "今日は".
    events.answer = [](const std::vector<platform::SyntheticKeyboardEvent>&) {
        return platform::KeyboardEventDelivery{platform::KeyboardEventError::targetChanged, u"晴れ😀です"};
    };
    EXPECT_EQ(insert(typing, "今日は晴れ😀です", target).untyped, "晴れ😀です");
}

TEST_F(UnicodeKeyboardInsertion, FailsWhenTheKeysCannotBeTyped)
{
    events.answer = [](const std::vector<platform::SyntheticKeyboardEvent>&) {
        return platform::KeyboardEventDelivery{platform::KeyboardEventError::deliveryFailed, u"れ"};
    };
    // Unlike targetChanged, deliveryFailed becomes an error with or without a target, even though
    // the poster reports undelivered text.
    EXPECT_EQ(codeOf(insert(typing, "晴れ").error), TextInsertionError::deliveryFailed);
    EXPECT_EQ(codeOf(insert(typing, "晴れ", platform::KeyboardEventTarget{77, 1}).error),
              TextInsertionError::deliveryFailed);
}

TEST_F(UnicodeKeyboardInsertion, NeverTypesATextWhoseAccessibilityAnswerCameTooLate)
{
    // The application may still carry the change out: typing it too could insert it twice.
    accessibility.focusedElementAnswer = platform::TextChangeOutcome::unknown;
    // With a target, an unknown outcome hands the whole text back as untyped instead of typing it.
    EXPECT_EQ(insert(typing, "今日は", platform::KeyboardEventTarget{77, 1}).untyped, "今日は");
    EXPECT_EQ(codeOf(insert(typing, "今日は").error), TextInsertionError::deliveryFailed)
        << "without a target there is nobody to hand it back to";
    // Nothing was posted across both calls.
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(UnicodeKeyboardInsertion, FailsWithoutAccessibilityTrustAskingAndPostingNothing)
{
    accessibility.trusted = false;
    const auto outcome = insert(typing, "文");
    EXPECT_EQ(codeOf(outcome.error), TextInsertionError::accessibilityPermissionDenied);
    // Trust is checked before the focused element is even queried.
    EXPECT_EQ(accessibility.focusQueries(), 0);
    EXPECT_THAT(events.sourceStates(), IsEmpty());
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(UnicodeKeyboardInsertion, FailsWhenNoEventSourceCanBeMade)
{
    events.failsSourceCreation = true;
    EXPECT_EQ(codeOf(insert(typing, "文").error), TextInsertionError::eventCreationFailed);
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(UnicodeKeyboardInsertion, FailsWhenAnEventCannotBeMadePostingNothing)
{
    events.eventsThatCanBeCreated = 3; // the second chunk gets its key-down only
    // 45 units need chunks of 20, 20 and 5, so six events, and creation stops at the fourth.
    // Because nothing is posted, every event must be made before the first is posted.
    EXPECT_EQ(codeOf(insert(typing, text(45)).error), TextInsertionError::eventCreationFailed);
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(UnicodeKeyboardInsertion, WithdrawsTheKeysNotYetTypedWhenTheCallerIsCancelled)
{
    events.holdsDeliveries = true;
    // 60 units give three held chunks, and cancelling withdraws the pending keys in one call.
    const auto handle = start(typing, text(60));
    handle.cancel();
    executor.advance(1min);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(codeOf(handle.get().error), async::cancellationErrorCode());
    EXPECT_EQ(events.withdrawnCount(), 1u);
}

TEST_F(UnicodeKeyboardInsertion, EmptyTextChangesNothing)
{
    accessibility.focusedElementAcceptsText = true;
    EXPECT_FALSE(insert(typing, "").error);
    EXPECT_THAT(accessibility.selectedTextWrites(), IsEmpty()) << "a selection replaced by nothing would be lost";
    EXPECT_THAT(events.posted(), IsEmpty());

    accessibility.trusted = false;
    // Trust is checked even for empty text, so an untrusted empty insertion still fails.
    EXPECT_EQ(codeOf(insert(typing, "").error), TextInsertionError::accessibilityPermissionDenied);
}

TEST_F(UnicodeKeyboardInsertion, WorksOnTheBackgroundExecutorAndResumesTheCallerOnItsOwn)
{
    std::vector<bool> onBackground;
    expectCallsOn(background, onBackground);
    // The frontmost-process query is recorded alongside the accessibility and event calls.
    workspace.onFrontmostQuery = [&] { onBackground.push_back(background.isRunningJob()); };

    accessibility.hasFocusedElement = true;
    const auto outcome = insert(typing, text(25));
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.resumedOnMain);
    EXPECT_EQ(events.posted().size(), 4u);
    // At least ten recorded calls, all on the background executor, while the caller still resumes
    // on main.
    EXPECT_GE(onBackground.size(), 10u);
    EXPECT_THAT(onBackground, Each(true));
}

// Typing with an input method that composes in front of the target.
class UnicodeKeyboardInsertionThroughAnInputMethod : public UnicodeKeyboardInsertion {
protected:
    // A fake switch that reports whether direct input is on and counts how often it was held.
    testing::FakeInputMethodSwitch inputMethod;
    // The same typing, given the input-method switch as its optional last argument.
    UnicodeKeyboardTextInsertion typingThroughIt{accessibility, events, workspace, background, &inputMethod};
};

TEST_F(UnicodeKeyboardInsertionThroughAnInputMethod, TypesInDirectInputAndSwitchesBackOnceTheKeysAreThrough)
{
    std::vector<bool> directWhenPosted;
    // Records, at each post, whether direct input was on.
    events.onPost = [&](const Posted&) { directWhenPosted.push_back(inputMethod.isDirect()); };

    const auto handle = start(typingThroughIt, "abc あいう, test.");
    EXPECT_THAT(directWhenPosted, Each(true));
    EXPECT_FALSE(directWhenPosted.empty());
    // One millisecond before inputMethodCatchUp elapses, direct input is still held. At
    // inputMethodCatchUp it is released, the insertion completes, and the switch has been held
    // once in all.
    executor.advance(UnicodeKeyboardTextInsertion::inputMethodCatchUp - 1ms);
    EXPECT_TRUE(inputMethod.isDirect()) << "the last keys may still be on their way through it";
    EXPECT_FALSE(handle.isDone());

    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
    EXPECT_FALSE(inputMethod.isDirect());
    EXPECT_EQ(inputMethod.holdCount(), 1);
}

TEST_F(UnicodeKeyboardInsertionThroughAnInputMethod, SwitchesBackWhenTypingFailsOrIsCancelled)
{
    events.answer = [](const auto&) {
        return platform::KeyboardEventDelivery{platform::KeyboardEventError::deliveryFailed, u"x"};
    };
    EXPECT_EQ(codeOf(insert(typingThroughIt, "x").error), TextInsertionError::deliveryFailed);
    EXPECT_FALSE(inputMethod.isDirect());

    events = {};
    events.holdsDeliveries = true;
    const auto handle = start(typingThroughIt, text(60));
    // Held deliveries keep direct input on while the insertion waits.
    EXPECT_TRUE(inputMethod.isDirect());
    handle.cancel();
    // runUntilIdle without advancing time shows the switch is restored without the catch-up delay.
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(codeOf(handle.get().error), async::cancellationErrorCode());
    EXPECT_FALSE(inputMethod.isDirect()) << "restored at once";
}

TEST_F(UnicodeKeyboardInsertionThroughAnInputMethod, LeavesTheInputMethodAloneWhenNoKeysAreTypedOrNoneWouldCompose)
{
    accessibility.focusedElementAcceptsText = true;
    EXPECT_FALSE(insert(typingThroughIt, "今日は").error);
    EXPECT_EQ(inputMethod.holdCount(), 0) << "the focused element took the text";

    accessibility.focusedElementAcceptsText = false;
    inputMethod.composes = false;
    // When keys would not compose, direct input is not held and there is no catch-up wait, so the
    // insertion is done as soon as due work runs.
    const auto handle = start(typingThroughIt, "abc");
    ASSERT_TRUE(handle.isDone()) << "no wait for an input method that lets keys through";
    EXPECT_THAT(events.typedStrings(), ElementsAre(u"abc"));
}

} // namespace
} // namespace orvane::insertion
