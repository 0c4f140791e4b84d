#include "InsertionTest.h"

#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/KeyboardEvent.h"
#include "speech/TextInsertionError.h"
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

constexpr platform::ProcessIdentifier frontmostApplication = 4242;

class UnicodeKeyboardInsertion : public InsertionTest {
protected:
    void SetUp() override { workspace.frontmostProcess = frontmostApplication; }

    static std::string text(std::size_t units) { return std::string(units, 'k'); }

    testing::FakeWorkspace workspace;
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
    const auto outcome = insert(typing, text(21));
    EXPECT_FALSE(outcome.error);
    EXPECT_THAT(events.sourceStates(), ElementsAre(platform::EventSourceStateID::hidSystemState));

    const auto event = [](bool isKeyDown, std::size_t units) {
        platform::SyntheticKeyboardEvent e;
        e.keyCode = 0;
        e.isKeyDown = isKeyDown;
        e.unicodeString = std::u16string(units, u'k');
        e.sourceUserData = platform::ownEventMarker;
        return Posted{frontmostApplication, e};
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
    EXPECT_EQ(events.posted().size(), 2u);
}

TEST_F(UnicodeKeyboardInsertion, PausesTwoMillisecondsAfterEveryChunk)
{
    std::vector<async::TimePoint> postedAt;
    events.onPost = [&](const Posted& posted) {
        if (posted.event.isKeyDown) postedAt.push_back(executor.now());
    };
    const async::TimePoint start = executor.now();
    const auto handle = this->start(typing, text(41));
    EXPECT_EQ(postedAt.size(), 1u);
    executor.advance(1ms);
    EXPECT_EQ(postedAt.size(), 1u);
    executor.advance(1ms);
    EXPECT_EQ(postedAt.size(), 2u);
    executor.advance(2ms);
    EXPECT_EQ(postedAt.size(), 3u);
    EXPECT_FALSE(handle.isDone()) << "the pause after the last chunk belongs to the insertion too";
    executor.advance(2ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.get().error);
    EXPECT_THAT(postedAt, ElementsAre(start, start + 2ms, start + 4ms));
}

TEST_F(UnicodeKeyboardInsertion, AsksForTheFrontmostApplicationBeforeEveryChunk)
{
    // The user leaves for a place where no application is in front after the first chunk.
    events.onPost = [&](const Posted& posted) {
        if (!posted.event.isKeyDown) workspace.frontmostProcess = std::nullopt;
    };
    EXPECT_FALSE(insert(typing, text(30)).error);
    ASSERT_EQ(events.posted().size(), 4u);
    EXPECT_EQ(events.posted()[0].process, frontmostApplication);
    EXPECT_EQ(events.posted()[1].process, frontmostApplication);
    EXPECT_EQ(events.posted()[2].process, std::nullopt) << "to the HID event tap";
    EXPECT_EQ(events.posted()[3].process, std::nullopt);
}

TEST_F(UnicodeKeyboardInsertion, FailsWithoutAccessibilityTrustAskingAndPostingNothing)
{
    accessibility.trusted = false;
    const auto outcome = insert(typing, "文");
    EXPECT_EQ(codeOf(outcome.error), TextInsertionError::accessibilityPermissionDenied);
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

TEST_F(UnicodeKeyboardInsertion, FailsWhenAnEventCannotBeMadeLeavingEarlierChunksTyped)
{
    events.eventsThatCanBeCreated = 3; // the second chunk gets its key-down only
    EXPECT_EQ(codeOf(insert(typing, text(45)).error), TextInsertionError::eventCreationFailed);
    EXPECT_THAT(events.typedStrings(), ElementsAre(std::u16string(20, u'k')));
    EXPECT_EQ(events.posted().size(), 2u) << "nothing of the second chunk";
}

TEST_F(UnicodeKeyboardInsertion, StopsWithTheCancellationErrorWhenTheCallerIsCancelled)
{
    const auto handle = start(typing, text(60));
    EXPECT_EQ(events.posted().size(), 2u);
    handle.cancel();
    executor.advance(1min);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(codeOf(handle.get().error), async::cancellationErrorCode());
    EXPECT_EQ(events.posted().size(), 2u) << "the rest is not posted";
}

TEST_F(UnicodeKeyboardInsertion, EmptyTextChangesNothing)
{
    accessibility.focusedElementAcceptsText = true;
    EXPECT_FALSE(insert(typing, "").error);
    EXPECT_THAT(accessibility.selectedTextWrites(), IsEmpty()) << "a selection replaced by nothing would be lost";
    EXPECT_THAT(events.posted(), IsEmpty());

    accessibility.trusted = false;
    EXPECT_EQ(codeOf(insert(typing, "").error), TextInsertionError::accessibilityPermissionDenied);
}

TEST_F(UnicodeKeyboardInsertion, WorksOnTheBackgroundExecutorAndResumesTheCallerOnItsOwn)
{
    std::vector<bool> onBackground;
    expectCallsOn(background, onBackground);
    workspace.onFrontmostQuery = [&] { onBackground.push_back(background.isRunningJob()); };

    accessibility.hasFocusedElement = true;
    const auto outcome = insert(typing, text(25));
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.resumedOnMain);
    EXPECT_EQ(events.posted().size(), 4u);
    EXPECT_GE(onBackground.size(), 10u);
    EXPECT_THAT(onBackground, Each(true));
}

} // namespace
} // namespace orvane::insertion
