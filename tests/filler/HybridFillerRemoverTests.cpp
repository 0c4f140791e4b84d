/*
 * Tests HybridFillerRemover, which first strips the fillers that are always removed and then asks
 * a contextual judge about the remaining candidates, within a time limit. The fixture builds one
 * remover from a configuration provider reading in-memory user defaults, a scripted judge, a
 * shared MeCab tokenizer and a one-second limit. Everything runs on a manual executor whose clock
 * moves only when a test advances it, so delays and time limits are exact. The judge's shared log
 * records each request batch, each cancelled task and each answer, and the tests check it
 * alongside the returned text.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalError.h"
#include "filler/HybridFillerRemover.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "FillerPrinters.h"
#include "platform/LanguageModelError.h"
#include "platform/mecab/MecabWordTokenizer.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "ScriptedContextualFillerJudge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::filler {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedContextualFillerJudge;

class HybridFillerRemoverTest : public ::testing::Test {
protected:
    static std::shared_ptr<const platform::WordTokenizer> tokenizer()
    {
        // A function-local static, so the MeCab tokenizer is built once and shared by every test
        // and every remover created here; it is const, so the sharing is read-only.
        static const auto shared = std::make_shared<const platform::MecabWordTokenizer>();
        return shared;
    }

    // Starts removeFillers(text) on the executor and runs what is due without moving time.
    async::TaskHandle<FillerRemovalResult> start(std::string text)
    {
        auto handle = async::spawn(executor, remover.removeFillers(std::move(text)));
        // Runs only the work that is ready, without moving the clock, so a judge with a nonzero
        // delay is still pending when this returns; callers advance time themselves.
        executor.runUntilIdle();
        return handle;
    }

    // For cases that must finish with no time passing: if the remover were still waiting on a
    // timer, the expectation below reports it.
    FillerRemovalResult removeNow(std::string text)
    {
        auto handle = start(std::move(text));
        EXPECT_TRUE(handle.isDone());
        return handle.get();
    }

    async::ManualExecutor executor;
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<ScriptedContextualFillerJudge> judge = std::make_shared<ScriptedContextualFillerJudge>();
    // Members are initialized in declaration order, so `defaults` and `judge` exist before the
    // remover takes them, and tests can script them afterwards. The 1s is the judge's time limit,
    // as the 999ms/1ms timeout test pins down.
    HybridFillerRemover remover{std::make_shared<UserDefaultsFillerRemovalConfigurationProvider>(defaults), judge,
                                tokenizer(), 1s};
};

// The `always` pass drops "えーと、", which leaves "その" as the only contextual candidate, with id 1.
const std::string meetingText = "えーと、その、明日の会議ですが";
// Only the `always` pass applied; no whitespace is trimmed, so both flags stay false.
const FillerRemovalResult meetingWithoutAlways{"その、明日の会議ですが", false, false};
// Both passes applied: the judge confirmed "その" and its following "、" went with it.
const FillerRemovalResult meetingWithoutBoth{"明日の会議ですが", false, false};

TEST_F(HybridFillerRemoverTest, LeavesTheTextAloneWhenSwitchedOff)
{
    // Stores a disabled configuration; the empty log shows the switch is checked before any
    // candidate is sent to the judge.
    UserDefaultsFillerRemovalConfigurationProvider::save(false, FillerRemovalDefaults::entries(), *defaults);
    EXPECT_EQ(removeNow("えー、今日は"), (FillerRemovalResult{"えー、今日は", false, false}));
    EXPECT_TRUE(judge->log->calls.empty());
}

TEST_F(HybridFillerRemoverTest, RemovesTheContextualCandidatesTheJudgeConfirms)
{
    // A verdict for id 1 that confirms it as a filler.
    judge->outcome = ContextualFillerJudgments{{1, true}};
    EXPECT_EQ(removeNow(meetingText), meetingWithoutBoth);
    // Asked about the candidate as it stands in the text the `always` pass left.
    ASSERT_EQ(judge->log->calls.size(), 1u);
    EXPECT_EQ(judge->log->calls[0],
              (std::vector<ContextualFillerRequest>{{1, "その", "<target>その</target>、明日の会議ですが"}}));
}

TEST_F(HybridFillerRemoverTest, KeepsEveryCandidateWhenTheJudgmentFails)
{
    using platform::LanguageModelError;
    // Each of these must leave the text as the `always` pass left it: a verdict that keeps the
    // word, a model server error, an inconsistent answer and an unavailable assistant.
    const std::variant<ContextualFillerJudgments, std::error_code> outcomes[] = {
        ContextualFillerJudgments{{1, false}},
        make_error_code(LanguageModelError::serverError),
        make_error_code(FillerRemovalError::inconsistentJudgment),
        make_error_code(FillerRemovalError::assistantUnavailable),
    };
    for (const auto& outcome : outcomes) {
        judge->outcome = outcome;
        // The variant index only tells the verdict case (0) from the error cases (1).
        EXPECT_EQ(removeNow(meetingText), meetingWithoutAlways) << outcome.index();
    }
    // One call per outcome: a failed judgment is not retried.
    EXPECT_EQ(judge->log->calls.size(), std::size(outcomes));
}

TEST_F(HybridFillerRemoverTest, GivesUpOnTheJudgeAtTheTimeLimitAndCancelsItsTask)
{
    judge->outcome = ContextualFillerJudgments{{1, true}};
    // The judge would answer after 3s, past the 1s limit, so the limit decides the result.
    judge->delay = 3s;
    auto handle = start(meetingText);

    executor.advance(999ms);
    EXPECT_FALSE(handle.isDone());
    // At exactly 1000ms the limit fires, the `always` result is returned and the judge's sleep is
    // cancelled once.
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), meetingWithoutAlways);
    EXPECT_EQ(judge->log->cancelled, 1);

    // Moving well past the judge's 3s delay shows that the cancelled task never resumes to answer.
    executor.advance(5s);
    EXPECT_EQ(judge->log->answered, 0);
}

TEST_F(HybridFillerRemoverTest, UsesAnAnswerThatComesJustInTime)
{
    judge->outcome = ContextualFillerJudgments{{1, true}};
    // 999ms is just under the limit, so when the clock reaches 999ms the answer arrives before the
    // limit and is used.
    judge->delay = 999ms;
    auto handle = start(meetingText);
    executor.advance(999ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), meetingWithoutBoth);
}

// MeCab's tokens, except for the texts it is told to fail on, as a tokenizer whose dictionary is
// missing or that runs out of memory does.
class FailingTokenizer final : public platform::WordTokenizer {
public:
    // Wraps a working tokenizer and a list of exact texts to fail on.
    FailingTokenizer(std::shared_ptr<const platform::WordTokenizer> tokenizer, std::vector<std::string> failing)
        : tokenizer_(std::move(tokenizer)), failing_(std::move(failing))
    {
    }
    [[nodiscard]] std::vector<platform::WordToken> analyze(std::string_view text) const override
    {
        // Only an exact match of the whole text throws; every other call is passed to the wrapped
        // tokenizer.
        if (std::find(failing_.begin(), failing_.end(), text) != failing_.end())
            throw std::runtime_error("the tokenizer failed");
        return tokenizer_->analyze(text);
    }

private:
    std::shared_ptr<const platform::WordTokenizer> tokenizer_;
    std::vector<std::string> failing_;
};

TEST_F(HybridFillerRemoverTest, KeepsTheWordsTheTokenizerFailedOn)
{
    struct Case {
        const char* name;
        std::string failsOn;
        FillerRemovalResult expected;
    };
    // Failing on the original text keeps it whole, `always` fillers included. Failing on the text
    // the `always` pass left keeps that pass's result and skips the contextual pass.
    const Case cases[] = {
        {"the text", meetingText, {meetingText, false, false}},
        {"the text without its `always` fillers", meetingWithoutAlways.text, meetingWithoutAlways},
    };
    judge->outcome = ContextualFillerJudgments{{1, true}};
    for (const auto& c : cases) {
        // A new remover for each case, because the tokenizer is a constructor argument. It shares
        // the fixture's defaults and judge, so the log gathers calls from both cases.
        HybridFillerRemover failing{std::make_shared<UserDefaultsFillerRemovalConfigurationProvider>(defaults), judge,
                                    std::make_shared<const FailingTokenizer>(tokenizer(), std::vector{c.failsOn}), 1s};
        auto handle = async::spawn(executor, failing.removeFillers(meetingText));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.name;
        EXPECT_EQ(handle.get(), c.expected) << c.name;
    }
    EXPECT_TRUE(judge->log->calls.empty()) << "nothing the tokenizer failed on goes to the judge";
}

TEST_F(HybridFillerRemoverTest, NeverAsksAboutAWordRepeatedBackToBack)
{
    // Verdicts for ids 1 and 2 would confirm both halves of "まあまあ"; the empty log shows the
    // doubled word never becomes a candidate.
    judge->outcome = ContextualFillerJudgments{{1, true}, {2, true}};
    EXPECT_EQ(removeNow("まあまあですね"), (FillerRemovalResult{"まあまあですね", false, false}));
    EXPECT_TRUE(judge->log->calls.empty());
}

TEST_F(HybridFillerRemoverTest, NeverCallsAnUnavailableJudge)
{
    // With an unavailable status the remover does not call the judge even though a confirming
    // verdict is scripted.
    judge->status = FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::deviceNotEligible);
    judge->outcome = ContextualFillerJudgments{{1, true}};
    EXPECT_EQ(removeNow(meetingText), meetingWithoutAlways);
    EXPECT_TRUE(judge->log->calls.empty());
}

TEST_F(HybridFillerRemoverTest, CleansAlwaysFillersWithoutWaitingForAnything)
{
    // The 3s delay would block removeNow if the judge were called; this text has no contextual
    // candidates, so the result is ready without time passing.
    judge->delay = 3s;
    EXPECT_EQ(removeNow("えー、今日は晴れです。"), (FillerRemovalResult{"今日は晴れです。", false, false}));
    EXPECT_TRUE(judge->log->calls.empty());
}

TEST_F(HybridFillerRemoverTest, CombinesTheWhitespaceFlagsOfBothPasses)
{
    // The `always` pass takes the space at the start, the contextual pass the one at the end.
    judge->outcome = ContextualFillerJudgments{{1, true}};
    // The `always` pass removes "えー" and the space after it, the judge confirms "その" and the space
    // before it goes too, so both flags come back true.
    EXPECT_EQ(removeNow("えー 今日は晴れ その"), (FillerRemovalResult{"今日は晴れ", true, true}));
}

TEST_F(HybridFillerRemoverTest, RemovesOnlyTheConfirmedOfSeveralCandidates)
{
    // Candidates are numbered in text order: 1 "あの", 2 "その", 3 "なんか". Only 1 and 3 are removed.
    judge->outcome = ContextualFillerJudgments{{1, true}, {2, false}, {3, true}};
    EXPECT_EQ(removeNow("あの、その件ですが、なんか雨みたい"),
              (FillerRemovalResult{"その件ですが、雨みたい", false, false}));
    ASSERT_EQ(judge->log->calls.size(), 1u);
    // All three candidates go to the judge in a single batch.
    EXPECT_EQ(judge->log->calls[0].size(), 3u);
}

TEST_F(HybridFillerRemoverTest, WithTheBuiltInJudgeRemovesHesitationsAndKeepsWordsThatMeanSomething)
{
    // The built-in judge, on the same tokenizer, replaces the scripted one. The cases pair
    // hesitations that are removed with uses that carry meaning and are kept ("その本", "あの人",
    // "なんかが", "まあまあ").
    HybridFillerRemover builtIn{std::make_shared<UserDefaultsFillerRemovalConfigurationProvider>(defaults),
                                std::make_shared<BuiltinContextualFillerJudge>(tokenizer()), tokenizer(), 1s};
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {meetingText, "明日の会議ですが"},
        {"えーと、今日はですね、あのー、会議がありまして。", "今日はですね、会議がありまして。"},
        {"エーーー、まあ、いいか。", "いいか。"},
        {"まあまあですね", "まあまあですね"},
        {"まあ、そうですね", "そうですね"},
        {"えー、その本は面白かった", "その本は面白かった"},
        {"あのですね、あの人が来ました", "ですね、あの人が来ました"},
        {"なんかが起きたみたい", "なんかが起きたみたい"},
        {"あの、その件ですが、なんか、雨みたい", "その件ですが、雨みたい"},
    };
    for (const auto& c : cases) {
        auto handle = async::spawn(executor, builtIn.removeFillers(c.text));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.text;
        EXPECT_EQ(handle.get().text, c.expected) << c.text;
    }
}

TEST_F(HybridFillerRemoverTest, ReturnsTextThatIsNotUtf8Unchanged)
{
    // The 0xFF byte never occurs in UTF-8, so the whole input comes back unchanged, including the
    // "えー" that would otherwise be removed.
    const std::string broken = "えー\xff";
    EXPECT_EQ(removeNow(broken), (FillerRemovalResult{broken, false, false}));
}

} // namespace
} // namespace orvane::filler
