/*
 * Tests ClipboardTextInsertion, which puts the text on the pasteboard, posts a paste keystroke,
 * and puts back what the user had copied half a second after the keystroke is delivered. A fake
 * pasteboard and a fake keyboard-event poster stand in for the platform. The poster's answer
 * callback records what the pasteboard held when the paste arrived, which is what the target would
 * have pasted. Time is virtual and driven through the shared manual executor, so the tests pin
 * exact boundaries for the restore delay, the delivery limit and the snapshot budget, and they
 * cover the failures that leave the text in place.
 */
#include "InsertionTest.h"

#include "insertion/ClipboardTextInsertion.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/KeyboardEvent.h"
#include "platform/ModifierFlag.h"
#include "speech/TextInsertionError.h"
#include "support/FakePasteboard.h"

#include <gmock/gmock.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::insertion {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakePasteboard;
using Item = platform::Pasteboard::Item;
using speech::TextInsertionError;

const std::string plainText(FakePasteboard::plainTextType);

class ClipboardInsertion : public InsertionTest {
protected:
    // The answer callback runs when the poster delivers a keystroke. It reads the pasteboard at
    // that moment, so pastedTexts shows what each paste inserted. It returns the `delivery`
    // member, which stays default-constructed (a success) unless a test sets a failure before
    // inserting.
    void SetUp() override
    {
        // What the user had copied: rich text with its plain form, in one item.
        pasteboard.copyFromOtherApplication({richAndPlain()});
        // What the target application would paste when the shortcut arrives.
        events.answer = [this](const std::vector<platform::SyntheticKeyboardEvent>&) {
            pastedTexts.push_back(pasteboard.string());
            return delivery;
        };
    }

    // Built afresh on each call, so expectations can compare against the original item after the
    // pasteboard has been replaced and restored.
    static Item richAndPlain()
    {
        return {{"text/html", FakePasteboard::bytes("<b>user's copy</b>")},
                {plainText, FakePasteboard::bytes("user's copy")}};
    }

    FakePasteboard pasteboard;
    // The rules handed to each paste. The lambda in `pasting` returns the vector's current
    // contents, so a test that edits it changes what the next insertion uses.
    std::vector<platform::PasteKeyRule> rules{{"XTerm", platform::PasteKey::type}};
    // Member order matters here: the pasteboard and rules it refers to are declared above it, and
    // the base-class fakes and executors are built before it.
    ClipboardTextInsertion pasting{pasteboard, events, accessibility, main, background, [this] { return rules; }};
    // One entry per delivered keystroke, in delivery order.
    std::vector<std::optional<std::string>> pastedTexts;
    // How the paste keystroke's delivery ends.
    platform::KeyboardEventDelivery delivery;
};

TEST_F(ClipboardInsertion, PastesTheTextWithAMarkedCommandVAndRestoresThePreviousItemAfterHalfASecond)
{
    // start runs only what is due now, so the paste has been delivered but the restore timer has
    // not yet fired.
    const auto handle = start(pasting, "今日は晴れ");
    EXPECT_THAT(pastedTexts, ElementsAre("今日は晴れ")) << "the text is on the pasteboard when the paste arrives";

    // The two expected events share key code, command flag and marker, and differ only in
    // isKeyDown.
    platform::SyntheticKeyboardEvent keyDown;
    keyDown.keyCode = 9;
    keyDown.isKeyDown = true;
    keyDown.flags = platform::ModifierFlag::command;
    keyDown.sourceUserData = platform::ownEventMarker;
    platform::SyntheticKeyboardEvent keyUp = keyDown;
    keyUp.isKeyDown = false;
    ASSERT_EQ(events.posted().size(), 2u);
    EXPECT_EQ(events.posted()[0].event, keyDown);
    EXPECT_EQ(events.posted()[1].event, keyUp);
    EXPECT_EQ(events.posted()[0].process, std::nullopt) << "to the HID event tap, not to a process";
    EXPECT_EQ(events.posted()[1].process, std::nullopt);
    // A single event source is made, with the HID system state.
    EXPECT_THAT(events.sourceStates(), ElementsAre(platform::EventSourceStateID::hidSystemState));

    // Advancing 499 ms and then 1 ms pins the restore to exactly 500 ms after delivery, and the
    // transcript stays on the pasteboard until then.
    executor.advance(499ms);
    EXPECT_FALSE(handle.isDone());
    EXPECT_EQ(pasteboard.string(), "今日は晴れ");
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
    EXPECT_THAT(pasteboard.items(), ElementsAre(richAndPlain())) << "one item with both types, as before";
}

TEST_F(ClipboardInsertion, HandsThePasteKeysInEffectAndTheTextToTheKeystroke)
{
    EXPECT_FALSE(insert(pasting, "晴れ\n").error);
    rules.clear();
    EXPECT_FALSE(insert(pasting, "雨").error);
    // Each insertion records one paste call on the fake poster, holding the rules and the UTF-16
    // text it was given.
    ASSERT_EQ(events.pastes().size(), 2u);
    EXPECT_EQ(events.pastes()[0].rules, (std::vector<platform::PasteKeyRule>{{"XTerm", platform::PasteKey::type}}));
    EXPECT_EQ(events.pastes()[0].text, u"晴れ\n") << "for a window that types instead of pasting";
    EXPECT_THAT(events.pastes()[1].rules, IsEmpty()) << "read afresh for every insertion";
}

TEST_F(ClipboardInsertion, RestoresHalfASecondAfterAKeystrokeThatWasHeldBack)
{
    // The user holds a modifier: the keystroke waits, and so does the restore.
    events.holdsDeliveries = true;
    const auto handle = start(pasting, "今日は晴れ");
    // For 1.5 s with the keystroke held, neither the paste nor the restore happens, so the restore
    // delay counts from delivery rather than from the start.
    executor.advance(1500ms);
    EXPECT_FALSE(handle.isDone());
    EXPECT_THAT(pastedTexts, IsEmpty());
    EXPECT_EQ(pasteboard.string(), "今日は晴れ");

    events.deliverHeld();
    executor.runUntilIdle();
    EXPECT_THAT(pastedTexts, ElementsAre("今日は晴れ")) << "the transcript, not the user's old copy";
    executor.advance(499ms);
    EXPECT_EQ(pasteboard.string(), "今日は晴れ");
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
    EXPECT_THAT(pasteboard.items(), ElementsAre(richAndPlain()));
}

TEST_F(ClipboardInsertion, KeepsTheTextOnThePasteboardWhenTheKeystrokeDoesNotArrive)
{
    {
        SCOPED_TRACE("held back past the limit");
        events.holdsDeliveries = true;
        const auto handle = start(pasting, "文");
        // One millisecond short of pasteDeliveryLimit the insertion is still waiting, and at the
        // limit it gives up.
        executor.advance(ClipboardTextInsertion::pasteDeliveryLimit - 1ms);
        EXPECT_FALSE(handle.isDone());
        executor.advance(1ms);
        ASSERT_TRUE(handle.isDone());
        EXPECT_EQ(codeOf(handle.get().error), TextInsertionError::pasteNotDelivered);
        EXPECT_EQ(events.withdrawnCount(), 1u) << "a keystroke arriving later would paste into whatever is in front";
        // Even a minute later the pasteboard is not restored, and the held paste never arrives.
        executor.advance(1min);
        EXPECT_EQ(pasteboard.string(), "文");
        EXPECT_THAT(pastedTexts, IsEmpty());
    }
    {
        SCOPED_TRACE("the keys could not be pressed");
        events.holdsDeliveries = false;
        // A delivery failure reported by the poster, rather than a timeout, ends the same way,
        // with the same error and the text left in place.
        delivery = {platform::KeyboardEventError::deliveryFailed, {}};
        EXPECT_EQ(codeOf(insert(pasting, "雨").error), TextInsertionError::pasteNotDelivered);
        EXPECT_EQ(pasteboard.string(), "雨");
    }
}

TEST_F(ClipboardInsertion, RestoresEveryItemInOrder)
{
    const Item image{{"image/png", FakePasteboard::bytes("png")}};
    pasteboard.copyFromOtherApplication({richAndPlain(), image});
    EXPECT_FALSE(insert(pasting, "文").error);
    // Both items come back in their original order, with the image after the rich text.
    EXPECT_THAT(pasteboard.items(), ElementsAre(richAndPlain(), image));
}

TEST_F(ClipboardInsertion, LeavesAnEmptyPasteboardEmpty)
{
    // An empty pasteboard still gets the text for the paste, and it is emptied again afterwards
    // rather than left holding the text.
    pasteboard.copyFromOtherApplication({});
    EXPECT_FALSE(insert(pasting, "文").error);
    EXPECT_THAT(pastedTexts, ElementsAre("文"));
    EXPECT_THAT(pasteboard.items(), IsEmpty());
}

TEST_F(ClipboardInsertion, LeavesACopyMadeDuringTheHalfSecondInPlace)
{
    const Item usersNewCopy{{plainText, FakePasteboard::bytes("new copy")}};
    const auto handle = start(pasting, "文");
    // At 300 ms, before the 500 ms restore, another application copies. The restore must not
    // overwrite that copy, and the check runs at 1.3 s, past the restore time.
    executor.advance(300ms);
    pasteboard.copyFromOtherApplication({usersNewCopy});
    executor.advance(1s);
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
    EXPECT_THAT(pasteboard.items(), ElementsAre(usersNewCopy));
}

TEST_F(ClipboardInsertion, RestoresOnlyWhatCouldBeRead)
{
    const Item unreadable{{"application/x-private", FakePasteboard::bytes("secret")}};
    pasteboard.copyFromOtherApplication({unreadable, richAndPlain()});
    // makeUnreadable makes one type of one item, chosen by index, fail to read. Item 0 is left
    // with no readable type, and item 1 loses its HTML.
    pasteboard.makeUnreadable(0, "application/x-private");
    pasteboard.makeUnreadable(1, "text/html");
    EXPECT_FALSE(insert(pasting, "文").error);
    EXPECT_THAT(pasteboard.items(), ElementsAre(Item{{plainText, FakePasteboard::bytes("user's copy")}}))
        << "the item without readable data is gone, the other keeps its readable type";
}

// Two items of another application: three types, then two (each item's types read in name order).
std::vector<Item> fiveTypesInTwoItems()
{
    const auto bytes = FakePasteboard::bytes;
    return {{{"a/1", bytes("1")}, {"a/2", bytes("2")}, {"a/3", bytes("3")}},
            {{"b/1", bytes("4")}, {"b/2", bytes("5")}}};
}

TEST_F(ClipboardInsertion, TheSnapshotLeavesOutWhatItCouldNotReadWithinItsBudget)
{
    const auto all = fiveTypesInTwoItems();
    // Each case gives how long every read takes on a private manual executor, and the snapshot
    // expected within the budget.
    const struct {
        const char* name;
        std::chrono::milliseconds perRead;
        std::vector<Item> snapshot;
    } cases[] = {
        {"an owner that answers at once", 0ms, all},
        // Reads begin at 0, 80, 160, 240 ms: the fifth would begin at 320.
        {"80 ms a read", 80ms, {all[0], Item{{"b/1", FakePasteboard::bytes("4")}}}},
        // The third would begin at 300 ms, when the budget is spent; the second item is not read.
        {"150 ms a read", 150ms, {Item{{"a/1", FakePasteboard::bytes("1")}, {"a/2", FakePasteboard::bytes("2")}}}},
        {"one read longer than the budget", 1s, {Item{{"a/1", FakePasteboard::bytes("1")}}}},
    };
    // Ties the table's timings to the budget, so changing the constant fails compilation here
    // instead of producing puzzling mismatches.
    static_assert(ClipboardTextInsertion::snapshotTimeBudget == 300ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeds the pasteboard on each pass, so every case starts from the same five types.
        pasteboard.copyFromOtherApplication(all);
        async::ManualExecutor clock;
        // Time on the local clock moves only inside reads, so the elapsed time is the number of
        // reads started times perRead.
        pasteboard.onRead = [&clock, &c](std::string_view) { clock.advance(c.perRead); };
        // snapshotPasteboard is called directly, without an insertion. The one-second case shows
        // that a read begun within the budget is kept even when it ends long after.
        EXPECT_EQ(ClipboardTextInsertion::snapshotPasteboard(pasteboard, clock), c.snapshot);
    }
}

TEST_F(ClipboardInsertion, PutsBackWhatASlowOwnerDeliveredWithinTheBudgetMeasuredOnTheMainExecutor)
{
    pasteboard.copyFromOtherApplication(fiveTypesInTwoItems());
    // Each read keeps the main executor busy for 150 ms (nothing else is due meanwhile).
    pasteboard.onRead = [this](std::string_view) { executor.advance(150ms); };
    EXPECT_FALSE(insert(pasting, "文").error);
    EXPECT_THAT(pastedTexts, ElementsAre("文"));
    EXPECT_THAT(pasteboard.items(),
                ElementsAre(Item{{"a/1", FakePasteboard::bytes("1")}, {"a/2", FakePasteboard::bytes("2")}}));
}

TEST_F(ClipboardInsertion, KeepsTheTextWhenCancelledDuringTheHalfSecond)
{
    const auto handle = start(pasting, "文");
    // The cancel comes 200 ms after the paste, before the 500 ms restore.
    executor.advance(200ms);
    handle.cancel();
    executor.advance(1min);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(codeOf(handle.get().error), async::cancellationErrorCode());
    EXPECT_EQ(pasteboard.string(), "文") << "the target may not have pasted yet";
}

TEST_F(ClipboardInsertion, FailsWithoutAccessibilityTrustLeavingThePasteboardAlone)
{
    accessibility.trusted = false;
    const std::int64_t count = pasteboard.changeCount();
    int pasteboardUses = 0;
    // Counts every pasteboard call. The trust check must fail before any of them, and the change
    // count must not move.
    pasteboard.onAccess = [&] { ++pasteboardUses; };
    EXPECT_EQ(codeOf(insert(pasting, "文").error), TextInsertionError::accessibilityPermissionDenied);
    EXPECT_EQ(pasteboardUses, 0);
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_THAT(events.posted(), IsEmpty());
}

TEST_F(ClipboardInsertion, FailsWhenThePasteCannotBeMadeLeavingTheTextOnThePasteboard)
{
    for (const bool sourceFails : {true, false}) {
        SCOPED_TRACE(sourceFails ? "no event source" : "no key-up event");
        pasteboard.copyFromOtherApplication({richAndPlain()});
        // Resets the fake poster and reseeds the pasteboard, so each pass starts alike.
        events = {};
        events.failsSourceCreation = sourceFails;
        // Only one event can be made, so the key-up fails after the key-down, unless source
        // creation fails first. Either way the pasteboard already holds the text and is not
        // restored.
        events.eventsThatCanBeCreated = 1;
        EXPECT_EQ(codeOf(insert(pasting, "文").error), TextInsertionError::eventCreationFailed);
        EXPECT_THAT(events.posted(), IsEmpty());
        EXPECT_EQ(pasteboard.string(), "文") << "not restored";
    }
}

TEST_F(ClipboardInsertion, EmptyTextChangesNothing)
{
    // The unchanged change count shows nothing was written to the pasteboard.
    const std::int64_t count = pasteboard.changeCount();
    EXPECT_FALSE(insert(pasting, "").error);
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_THAT(events.posted(), IsEmpty()) << "a paste of nothing would delete the target's selection";
}

TEST_F(ClipboardInsertion, UsesThePasteboardOnTheMainExecutorOnlyAndEverythingElseInTheBackground)
{
    std::vector<bool> pasteboardOnMain;
    // Each pasteboard call records whether the main executor was running a job. The minimum of six
    // calls ensures the Each check is not passing over almost nothing.
    pasteboard.onAccess = [&] { pasteboardOnMain.push_back(main.isRunningJob()); };
    std::vector<bool> servicesInBackground;
    // Accessibility and keyboard-event calls are recorded against the background executor instead.
    expectCallsOn(background, servicesInBackground);

    const auto outcome = insert(pasting, "文");
    EXPECT_FALSE(outcome.error);
    // The caller's task resumes on the main executor after the background work.
    EXPECT_TRUE(outcome.resumedOnMain);
    EXPECT_GE(pasteboardOnMain.size(), 6u);
    EXPECT_THAT(pasteboardOnMain, Each(true));
    EXPECT_GE(servicesInBackground.size(), 4u);
    EXPECT_THAT(servicesInBackground, Each(true));
}

} // namespace
} // namespace orvane::insertion
