/*
 * Unit tests for StreamingInputSession on a manual executor. The session receives growing
 * finalized texts and sends only the newly added characters through the post-processor. It types
 * the result while the target check holds; otherwise it holds the text back, processes it in one
 * piece and hands it to the copy action at finish. finish returns whether it copied, or fails with
 * the first insertion error. The seam cases cover how spacing that post-processing removed at a
 * piece's edge is restored, and the frontmost fixture runs sessions from the real factory over
 * fake desktop state.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "pipeline/StreamingInputSession.h"
#include "speech/TextInsertionError.h"
#include "support/FakePasteboard.h"
#include "support/FakeWindowList.h"
#include "support/FakeWorkspace.h"
#include "support/Gate.h"
#include "support/RecordingInsertionMethod.h"
#include "support/RecordingPostProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orvane::pipeline {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Result = TranscriptPostProcessingResult;

// A session over a recording insertion method and a post-processor that answers as scripted per
// raw piece (unchanged by default), on a manual executor.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scripted raw pieces get their set result; any other piece passes unchanged with both
        // flags false.
        postProcessor->transform = [this](const std::string& raw) {
            const auto found = processing.find(raw);
            return found != processing.end() ? found->second : Result{raw, false, false};
        };
    }

    // Every session ends its target monitor when it goes.
    void TearDown() override
    {
        // Dropping the session first lets its target monitor stop; the minute advanced lets any
        // remaining timer run out.
        session.reset();
        executor.advance(1min);
        EXPECT_EQ(executor.pendingCount(), 0u);
    }

    // A session with the test's target check and pasteboard action.
    void makeSession()
    {
        session = StreamingInputSession::create(
            typing, postProcessor->processor(),
            [this] {
                // Counted so that the monitor's schedule can be measured.
                ++targetChecks;
                return targetIsCurrent;
            },
            [this](const std::string& text) { copied.push_back(text); }, executor);
    }

    void receive(std::string finalizedText)
    {
        // Spawned and run until idle; with no gate set, processing and typing finish in the same
        // pass.
        const auto handle = async::spawn(executor, session->receive(std::move(finalizedText)));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << "receive waits for nothing here";
    }

    // Finishes the session; returns whether it copied, or the error it failed with.
    async::TaskHandle<bool> finish(std::string transcript)
    {
        // The handle is returned so a test can read the bool or catch the error that finish ended
        // with.
        auto handle = async::spawn(executor, session->finish(std::move(transcript)));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle;
    }

    async::ManualExecutor executor;
    std::shared_ptr<testing::RecordingInsertionMethod> typing =
        std::make_shared<testing::RecordingInsertionMethod>("unicode-keyboard-events");
    std::shared_ptr<testing::RecordingPostProcessor> postProcessor =
        std::make_shared<testing::RecordingPostProcessor>();
    // Raw piece to processed result; the transform reads it when called, so a test may change it
    // between pieces.
    std::map<std::string, Result> processing;
    bool targetIsCurrent = true;
    int targetChecks = 0;
    std::vector<std::string> copied;
    std::shared_ptr<StreamingInputSession> session;
};

TEST_F(SessionTest, TypesOnlyWhatIsNewInEachUpdate)
{
    makeSession();
    receive("今日は");
    receive("今日は晴れ");
    // The second update only adds 晴れ, so that alone is processed and typed.
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は", "晴れ"));
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は", "晴れ"));
    // false, because everything was typed and nothing was copied.
    EXPECT_EQ(finish("今日は晴れ").get(), false);
    EXPECT_THAT(copied, IsEmpty());
    EXPECT_EQ(session->processedTranscript(), "今日は晴れ");
}

TEST_F(SessionTest, UpdatesThatAreNotLongerAddNothing)
{
    makeSession();
    receive("今日は晴れ");
    receive("今日は晴れ");
    receive("今日は");
    receive("明日"); // shorter: no revision either
    // Only the first text reached the post-processor: an equal update and shorter ones add
    // nothing.
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は晴れ"));
    receive("今日は晴れです");
    // A later, longer text that continues the consumed one still has its tail typed.
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は晴れ", "です")) << "still typing";
}

TEST_F(SessionTest, CountsAndComparesWholeCharacters)
{
    makeSession();
    receive("カ");
    receive("カ\u3099"); // a voiced mark joins the character: still one character
    EXPECT_THAT(typing->inserted(), ElementsAre("カ"));
    receive("カ\u3099ラス"); // "カ" is no longer a whole character at its start: a revision
    receive("カ\u3099ラスが");
    // After a revision nothing more is typed, even for longer continuations.
    EXPECT_THAT(typing->inserted(), ElementsAre("カ"));
    EXPECT_EQ(finish("カ\u3099ラスが").get(), false) << "nothing consumed follows the revision";
}

// One row: a chain of finalized texts, the scripted processing per raw piece, and the pieces
// expected to be typed in order.
struct SeamCase {
    const char* name;
    std::vector<std::string> finalizedTexts;
    std::map<std::string, Result> processing;
    std::vector<std::string> typed;
};

// In the seam cases, the first flag is set where the raw piece lost spacing at its start and the
// second where it lost spacing at its end. For example, in the first row abc えーと becomes abc with
// the end flag set; the next raw piece def begins with a Latin letter, so it is typed as a space
// followed by def.
const SeamCase seamCases[] = {
    {"a lost space between Latin letters comes back",
     {"abc えーと", "abc えーとdef"},
     {{"abc えーと", {"abc", false, true}}},
     {"abc", " def"}},
    {"and between digits",
     {"2 えーと", "2 えーと3"},
     {{"2 えーと", {"2", false, true}}},
     {"2", " 3"}},
    {"a space lost at the start of the piece counts too",
     {"abc", "abc えーと def"},
     {{" えーと def", {"def", true, false}}},
     {"abc", " def"}},
    {"none after a Japanese character", {"今日 えーと", "今日 えーとabc"}, {{"今日 えーと", {"今日", false, true}}}, {"今日", "abc"}},
    {"none before a Japanese character", {"abc えーと", "abc えーと今日"}, {{"abc えーと", {"abc", false, true}}}, {"abc", "今日"}},
    {"none between full-width letters",
     {"ＡＢＣ えーと", "ＡＢＣ えーとＤＥＦ"},
     {{"ＡＢＣ えーと", {"ＡＢＣ", false, true}}},
     {"ＡＢＣ", "ＤＥＦ"}},
    {"none where no space was lost", {"abc", "abcdef"}, {}, {"abc", "def"}},
    {"a piece emptied with its spaces types nothing and leaves the separator",
     {"abc", "abc えーと ", "abc えーと def"},
     {{" えーと ", {"", true, true}}, {"def", {"def", false, false}}},
     {"abc", " def"}},
    {"an emptied piece passes an earlier separator on",
     {"abc えーと", "abc えーとあの", "abc えーとあのdef"},
     {{"abc えーと", {"abc", false, true}}, {"あの", {"", false, false}}},
     {"abc", " def"}},
    {"a piece emptied without losing space leaves none",
     {"abc", "abcえーと", "abcえーとdef"},
     {{"えーと", {"", false, false}}},
     {"abc", "def"}},
    {"a space the typed text ends with is not doubled",
     {"Hello えーと", "Hello えーと world"},
     {{"Hello えーと", {"Hello ", false, false}}},
     {"Hello ", "world"}},
    {"unless the raw text had both spaces", {"Hello ", "Hello  world"}, {}, {"Hello ", " world"}},
};

// Parameterized over seamCases, reusing SessionTest's setup and teardown.
class Seams : public SessionTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(Seams, RepairsTheSpacingBetweenPieces)
{
    const SeamCase& c = GetParam();
    processing = c.processing;
    makeSession();
    for (const auto& text : c.finalizedTexts) receive(text);
    EXPECT_THAT(typing->inserted(), ::testing::ElementsAreArray(c.typed));
    std::string transcript;
    // The processed transcript must equal the typed pieces joined, restored spaces included.
    for (const auto& piece : c.typed) transcript += piece;
    EXPECT_EQ(session->processedTranscript(), transcript);
}

std::string seamName(const ::testing::TestParamInfo<SeamCase>& info)
{
    // gtest names allow only letters, digits and underscores, so every other byte becomes an
    // underscore, including each byte of a multibyte character.
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pieces, Seams, ::testing::ValuesIn(seamCases), seamName);

TEST_F(SessionTest, AfterTheTargetIsLostHoldsTheRestBackAndCopiesItProcessedAtTheEnd)
{
    // Only the held-back text as a whole is scripted, and its result drops its leading part.
    processing = {{"えーと、晴れ。", {"晴れ。", false, false}}};
    makeSession();
    receive("今日は");
    // From here the target check fails, so new pieces are held back unprocessed.
    targetIsCurrent = false;
    receive("今日はえーと、");
    receive("今日はえーと、晴れ。");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は")) << "held-back text waits for the end";

    targetIsCurrent = true; // coming back changes nothing
    // true, because the held-back text was copied.
    EXPECT_EQ(finish("今日はえーと、晴れ。").get(), true);
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は", "えーと、晴れ。")) << "the rest in one piece";
    EXPECT_THAT(copied, ElementsAre("晴れ。"));
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    EXPECT_EQ(session->processedTranscript(), "今日は晴れ。");
}

TEST_F(SessionTest, TheHeldBackTextJoinsTheTypedTextAtItsSeam)
{
    processing = {{"abc えーと", {"abc", false, true}}};
    makeSession();
    receive("abc えーと");
    targetIsCurrent = false;
    receive("abc えーとdef");
    EXPECT_EQ(finish("abc えーとdef").get(), true);
    // The held-back def gets back the space the first piece lost at its end, just as a typed piece
    // would.
    EXPECT_THAT(copied, ElementsAre(" def"));
    EXPECT_EQ(session->processedTranscript(), "abc def");
}

TEST_F(SessionTest, APieceWhoseTargetWentAwayDuringProcessingIsNotTypedButProcessedAgainWithTheRest)
{
    testing::Gate processed;
    makeSession();
    receive("今日は");
    // The gate stalls the post-processor, so the second piece is still being processed when the
    // target goes away.
    postProcessor->gate = processed;
    const auto receiving = async::spawn(executor, session->receive("今日は晴れ"));
    executor.runUntilIdle();
    targetIsCurrent = false;
    processed.open();
    executor.runUntilIdle();
    ASSERT_TRUE(receiving.isDone());
    // The processed 晴れ was dropped, because the target was lost while it waited.
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));

    receive("今日は晴れです");
    EXPECT_EQ(finish("今日は晴れです").get(), true);
    // 晴れ is processed twice: once for the dropped piece, and again inside the held-back 晴れです.
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は", "晴れ", "晴れです"));
    EXPECT_THAT(copied, ElementsAre("晴れです"));
    EXPECT_EQ(session->processedTranscript(), "今日は晴れです") << "the dropped processing left no trace";
}

TEST_F(SessionTest, TheSeparatorOfADroppedPieceIsNotKept)
{
    testing::Gate processed;
    // The piece that gets dropped is scripted to end with a lost space, which must not carry over.
    processing = {{"abc", {"abc", false, false}}, {"えーと ", {"", false, true}}};
    makeSession();
    receive("abc");
    postProcessor->gate = processed;
    const auto receiving = async::spawn(executor, session->receive("abcえーと "));
    executor.runUntilIdle();
    targetIsCurrent = false;
    processed.open();
    executor.runUntilIdle();
    // Scripted only now, before finish processes the held-back text.
    processing["えーと def"] = {"def", false, false};
    EXPECT_EQ(finish("abcえーと def").get(), true);
    EXPECT_THAT(copied, ElementsAre("def")) << "only the held-back text's own processing counts";
}

TEST_F(SessionTest, ARevisionOfConsumedTextHoldsTheRestBack)
{
    makeSession();
    receive("今日は");
    receive("今日わ晴れ"); // revised: held back, the consumed text unchanged
    receive("明日は晴れです"); // neither a continuation: ignored
    receive("今日は晴れ");  // continues the consumed text: held back
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    // The final transcript continues the consumed text, so everything after 今日は is copied.
    EXPECT_EQ(finish("今日は晴れです").get(), true);
    EXPECT_THAT(copied, ElementsAre("晴れです"));
    EXPECT_EQ(session->processedTranscript(), "今日は晴れです");
}

TEST_F(SessionTest, AFinalTranscriptThatRevisesConsumedTextAddsNothing)
{
    makeSession();
    receive("今日は");
    targetIsCurrent = false;
    receive("今日は晴れ");
    // This final transcript revises 今日は, so it adds nothing beyond what was already held back.
    EXPECT_EQ(finish("昨日は晴れでした").get(), true);
    EXPECT_THAT(copied, ElementsAre("晴れ")) << "only what was held back before";
}

TEST_F(SessionTest, WithoutACurrentTargetFromTheStartEverythingIsCopied)
{
    // The check fails before the session exists, so not a single piece is typed.
    targetIsCurrent = false;
    makeSession();
    receive("今日は");
    receive("今日は晴れ");
    EXPECT_EQ(finish("今日は晴れ").get(), true);
    EXPECT_THAT(typing->attempts(), IsEmpty());
    // Held back from the start, the text reaches the post-processor once, whole, at finish.
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は晴れ"));
    EXPECT_THAT(copied, ElementsAre("今日は晴れ"));
}

TEST_F(SessionTest, AfterAnInsertionErrorProcessesButTypesNoMoreAndFinishFailsWithIt)
{
    makeSession();
    // The first attempt is scripted to pass and the next to fail; the second queued failure is
    // never reached, because typing stops after the first error.
    typing->enqueue({});
    using speech::TextInsertionError;
    typing->failNext(std::make_exception_ptr(std::system_error(TextInsertionError::eventCreationFailed)));
    typing->failNext(std::make_exception_ptr(std::system_error(TextInsertionError::accessibilityPermissionDenied)));
    receive("一");
    receive("一二");
    receive("一二三");
    receive("一二三四");
    EXPECT_THAT(typing->attempts(), ElementsAre("一", "二")) << "nothing after the failure is tried";
    // Processing goes on for every piece, so the transcript stays whole.
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("一", "二", "三", "四"));

    const auto finished = finish("一二三四");
    try {
        finished.get();
        ADD_FAILURE() << "finish fails with the first error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), speech::TextInsertionError::eventCreationFailed);
    }
    EXPECT_EQ(session->processedTranscript(), "一二三四");
}

TEST_F(SessionTest, AnInsertionErrorAlsoKeepsHeldBackTextOffThePasteboard)
{
    makeSession();
    // Here the very first attempt fails.
    typing->failNext(std::make_exception_ptr(std::system_error(speech::TextInsertionError::eventCreationFailed)));
    receive("一");
    targetIsCurrent = false;
    receive("一二");
    EXPECT_THROW(finish("一二").get(), std::system_error);
    // An insertion error keeps finish from copying, even though text was held back.
    EXPECT_THAT(copied, IsEmpty());
    EXPECT_EQ(session->processedTranscript(), "一二") << "the held-back text was prepared for the history";
}

TEST_F(SessionTest, TheTryOutSessionTypesEverythingUntilARevision)
{
    // The onboarding try-out: the target is always current and the pasteboard action does nothing.
    int copies = 0;
    // Built directly, with a check that always passes and a copy action that only counts.
    session = StreamingInputSession::create(
        typing, postProcessor->processor(), [] { return true; }, [&copies](const std::string&) { ++copies; },
        executor);
    receive("試し");
    receive("試しに");
    // Time passing alone changes nothing here, since the check always passes.
    executor.advance(1s);
    receive("試しに話す");
    EXPECT_THAT(typing->inserted(), ElementsAre("試し", "に", "話す"));
    // A revision: typing stops for good.
    receive("ためしに話すと");
    EXPECT_EQ(finish("試しに話すと").get(), true);
    // The tail after the revision was copied exactly once.
    EXPECT_EQ(copies, 1);
    EXPECT_THAT(typing->inserted(), ElementsAre("試し", "に", "話す"));
}

TEST_F(SessionTest, RejectsMissingCollaborators)
{
    const auto check = [] { return true; };
    const auto copy = [](const std::string&) {};
    // A null insertion method, an empty target check and an empty copy action each throw
    // invalid_argument at creation.
    EXPECT_THROW((void)StreamingInputSession::create(nullptr, postProcessor->processor(), check, copy, executor),
                 std::invalid_argument);
    EXPECT_THROW((void)StreamingInputSession::create(typing, postProcessor->processor(), {}, copy, executor),
                 std::invalid_argument);
    EXPECT_THROW((void)StreamingInputSession::create(typing, postProcessor->processor(), check, {}, executor),
                 std::invalid_argument);
}

TEST_F(SessionTest, TheTargetMonitorChecksEvery150MillisecondsWhileTheSessionExists)
{
    makeSession();
    // Creating the session makes no check by itself.
    executor.runUntilIdle();
    EXPECT_EQ(targetChecks, 0);
    executor.advance(149ms);
    EXPECT_EQ(targetChecks, 0);
    executor.advance(1ms);
    // The first check comes exactly at 150ms.
    EXPECT_EQ(targetChecks, 1);
    executor.advance(300ms);
    // Two more checks by 450ms, one every 150ms.
    EXPECT_EQ(targetChecks, 3);

    const std::weak_ptr<StreamingInputSession> weak = session;
    session.reset();
    EXPECT_TRUE(weak.expired()) << "the monitor holds the session weakly";
    executor.advance(1s);
    EXPECT_EQ(targetChecks, 3);
    // With the session gone, no timer remains on the executor.
    EXPECT_EQ(executor.pendingCount(), 0u) << "released with its session";
}

TEST_F(SessionTest, ATargetLostBetweenUpdatesIsSeenByTheMonitor)
{
    makeSession();
    receive("今日は");
    targetIsCurrent = false;
    // The monitor's check at 150ms sees the target gone, and that loss sticks.
    executor.advance(150ms);
    targetIsCurrent = true; // back before the next piece, but the monitor saw the switch
    receive("今日は晴れ");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    EXPECT_EQ(finish("今日は晴れ").get(), true);
    EXPECT_THAT(copied, ElementsAre("晴れ"));
}

// The standard session, against the desktop's frontmost application and windows.
class FrontmostSessionTest : public SessionTest {
protected:
    static constexpr platform::ProcessIdentifier editor = 500;
    static constexpr platform::ProcessIdentifier browser = 600;

    void SetUp() override
    {
        SessionTest::SetUp();
        // The pasteboard starts with another application's HTML, so a copy shows up as the
        // plain-text item replacing it.
        pasteboard.copyFromOtherApplication({{{"text/html", testing::FakePasteboard::bytes("<i>old</i>")}}});
        focus(editor, 11);
    }

    // Brings `application` to the front with its window `window` on top.
    void focus(platform::ProcessIdentifier application, std::int64_t window)
    {
        workspace.frontmostProcess = application;
        // The focused window comes first, then the editor's 12 and the browser's 21, so both
        // applications always have a window on screen.
        windowList.windows = std::vector<platform::WindowListEntry>{
            testing::FakeWindowList::normalWindow(application, window),
            testing::FakeWindowList::normalWindow(editor, 12),
            testing::FakeWindowList::normalWindow(browser, 21),
        };
    }

    void makeFrontmostSession()
    {
        // The factory returns a base pointer; the assert below catches a failed cast.
        session = std::dynamic_pointer_cast<StreamingInputSession>(
            StreamingInputSession::factory({workspace, windowList, pasteboard}, executor)
                .forFrontmostApplication(typing, postProcessor->processor()));
        ASSERT_TRUE(session);
    }

    testing::FakeWorkspace workspace;
    testing::FakeWindowList windowList;
    testing::FakePasteboard pasteboard;
};

TEST_F(FrontmostSessionTest, SwitchingToAnotherWindowStopsTypingWithin150Milliseconds)
{
    makeFrontmostSession();
    receive("今日は");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));

    focus(editor, 12); // another window of the same application
    // The monitor's check at 150ms sees window 12 on top instead of 11.
    executor.advance(150ms);
    focus(editor, 11); // and back before the next piece
    receive("今日は晴れ");
    receive("今日は晴れです");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));

    EXPECT_EQ(finish("今日は晴れです").get(), true);
    EXPECT_THAT(postProcessor->inputs(), ElementsAre("今日は", "晴れです"));
    // Only the plain-text item is left, and the earlier HTML item is gone.
    EXPECT_EQ(pasteboard.items(), (std::vector<platform::Pasteboard::Item>{
                                      {{std::string(testing::FakePasteboard::plainTextType),
                                        testing::FakePasteboard::bytes("晴れです")}}}))
        << "the held-back text alone, as plain text";
    EXPECT_EQ(session->processedTranscript(), "今日は晴れです");
}

TEST_F(FrontmostSessionTest, TypesIntoTheTargetWindowOnlyAndCopiesWhatACutShortPieceLeftWithEverythingAfter)
{
    makeFrontmostSession();
    receive("今日は");
    // The keys of the next piece were held back, and the focus moved before they went out.
    typing->cutShortNext("れです");
    receive("今日は晴れです");
    receive("今日は晴れです。明日も");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は", "晴")) << "nothing is typed after the cut";
    // Every keystroke was aimed at the editor's window 11.
    EXPECT_THAT(typing->targets(), Each(platform::KeyboardEventTarget{editor, 11}));

    EXPECT_EQ(finish("今日は晴れです。明日も晴れ").get(), true);
    EXPECT_EQ(pasteboard.string(), "れです。明日も晴れ") << "in order: the rest of the piece first";
    EXPECT_EQ(session->processedTranscript(), "今日は晴れです。明日も晴れ");
}

TEST_F(FrontmostSessionTest, ASwitchToAnotherApplicationIsSeenAtTheNextPieceAtTheLatest)
{
    makeFrontmostSession();
    receive("今日は");
    focus(browser, 21);
    // No time passed, so the monitor never ran; the check made for this piece saw the browser in
    // front.
    receive("今日は晴れ");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は"));
    EXPECT_EQ(finish("今日は晴れ").get(), true);
    EXPECT_EQ(pasteboard.string(), "晴れ");
}

TEST_F(FrontmostSessionTest, AQuickLookElsewhereBetweenTwoChecksDoesNotStopTyping)
{
    makeFrontmostSession();
    receive("今日は");
    // The browser is in front only from 100ms to 140ms, between the monitor's checks, and the
    // editor is back before the next piece.
    executor.advance(100ms);
    focus(browser, 21);
    executor.advance(40ms);
    focus(editor, 11);
    receive("今日は晴れ");
    EXPECT_THAT(typing->inserted(), ElementsAre("今日は", "晴れ"));
}

TEST_F(FrontmostSessionTest, WithoutATargetAtTheStartTypesNothingAndCopiesEverything)
{
    struct Start {
        const char* why;
        std::function<void()> arrange;
    };
    const Start starts[] = {
        {"this program is in front", [this] { focus(workspace.currentProcess, 99); }},
        {"the frontmost application has no window on screen", [this] { workspace.frontmostProcess = 700; }},
        {"no application is in front", [this] { workspace.frontmostProcess = std::nullopt; }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.why);
        // Focus is reset before each start so that the cases do not affect each other.
        focus(editor, 11);
        start.arrange();
        // A fresh insertion method per case, so its attempts start empty.
        typing = std::make_shared<testing::RecordingInsertionMethod>();
        makeFrontmostSession();
        receive("今日は");
        EXPECT_EQ(finish("今日は晴れ").get(), true);
        EXPECT_THAT(typing->attempts(), IsEmpty());
        EXPECT_EQ(pasteboard.string(), "今日は晴れ");
    }
}

TEST_F(FrontmostSessionTest, NothingHeldBackLeavesThePasteboardAlone)
{
    makeFrontmostSession();
    receive("今日は晴れ");
    // Read after the session exists, so any write at finish would change it.
    const auto count = pasteboard.changeCount();
    EXPECT_EQ(finish("今日は晴れ").get(), false);
    EXPECT_EQ(pasteboard.changeCount(), count);
}

} // namespace
} // namespace orvane::pipeline
