/*
 * Checks the judge that puts contextual filler candidates to a language model, using a fake model
 * that records each question and returns a scripted answer or error. The judge checks language
 * support, then availability, then opens one session. It sends fixed instructions, a prompt
 * listing every candidate, the judgment list's JSON schema and generation options. It decodes the
 * answer against that schema and accepts it only when its ids are exactly the ones asked. The
 * schema and decoder of the judgment list are also tested on their own.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "filler/ContextualFillerJudgmentList.h"
#include "filler/FillerRemovalError.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "platform/LanguageModelError.h"
#include "support/FakeLanguageModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::filler {
namespace {

using platform::LanguageModelAvailability;
using Judge = FoundationModelContextualFillerJudge;

// Holds either the judgments on success or the code of a thrown system_error; any other exception
// type escapes judgeNow.
struct Outcome {
    std::optional<ContextualFillerJudgments> judgments;
    std::error_code error;
};

Outcome judgeNow(ContextualFillerJudging& judge, std::vector<ContextualFillerRequest> requests)
{
    async::ManualExecutor executor;
    auto handle = async::spawn(executor, judge.judge(std::move(requests)));
    executor.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    Outcome outcome;
    try {
        outcome.judgments = handle.get();
    } catch (const std::system_error& e) {
        outcome.error = e.code();
    }
    return outcome;
}

// Two candidates whose contexts tag only the occurrence to judge; the first context also holds an
// untagged えっと.
const std::vector<ContextualFillerRequest> twoCandidates{
    {1, "その", "<target>その</target>、えっと、明日ですが"},
    {2, "なんか", "明日ですが<target>なんか</target>雨みたい"},
};

// The same word and context for every id, for tests that only care which ids are asked and
// answered.
std::vector<ContextualFillerRequest> candidates(std::initializer_list<std::int64_t> ids)
{
    std::vector<ContextualFillerRequest> requests;
    for (const auto id : ids) requests.push_back({id, "その", "<target>その</target>本"});
    return requests;
}

// A fresh fake model and judge per test; the judge holds the same shared model, so fields set on
// model before a call take effect in it.
class ContextualFillerJudgeTest : public ::testing::Test {
protected:
    std::shared_ptr<testing::FakeLanguageModel> model = std::make_shared<testing::FakeLanguageModel>();
    Judge judge{model};
};

// Checks the whole question: a single session, instructions of exactly 530 bytes, and greedy
// decoding capped at 256 response tokens. The list's own schema is both attached and included in
// the prompt.
TEST_F(ContextualFillerJudgeTest, AsksOneSessionWithTheFixedInstructionsPromptSchemaAndLimits)
{
    model->answer = R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":false}]})";
    const Outcome outcome = judgeNow(judge, twoCandidates);

    ASSERT_TRUE(outcome.judgments) << outcome.error.message();
    EXPECT_EQ(*outcome.judgments, (ContextualFillerJudgments{{1, true}, {2, false}}));
    EXPECT_EQ(model->sessionsMade, 1);
    ASSERT_EQ(model->questions.size(), 1u);
    const auto& question = model->questions[0];

    EXPECT_EQ(question.instructions.size(), 530u);
    EXPECT_EQ(question.instructions,
              "You classify exact occurrences of Japanese words as spoken fillers. Return one judgment for every "
              "candidate id. Never rewrite the sentence. The exact occurrence to judge is enclosed in <target> tags. "
              "Mark true only when that tagged occurrence is a meaningless hesitation or connective filler. Mark "
              "false when it carries meaning. For example, both occurrences in 「まあまあ良い」 are meaningful, "
              "「その本」 and 「あの人」 are meaningful, and 「ちょっと寒い」 can be meaningful. When uncertain, mark "
              "false.");
    // Candidates appear in request order, each as id, word and context lines, separated by ---
    // lines, with no newline after the last.
    EXPECT_EQ(question.prompt,
              "Classify each tagged candidate occurrence. The context may contain other filler words; judge only the "
              "occurrence inside the <target> tags.\n"
              "\n"
              "id: 1\n"
              "word: その\n"
              "context: <target>その</target>、えっと、明日ですが\n"
              "---\n"
              "id: 2\n"
              "word: なんか\n"
              "context: 明日ですが<target>なんか</target>雨みたい");
    EXPECT_TRUE(question.options.greedy);
    EXPECT_EQ(question.options.maximumResponseTokens, 256);
    EXPECT_TRUE(question.options.includeSchemaInPrompt);
    EXPECT_EQ(question.schema.name, "ContextualFillerJudgmentList");
    EXPECT_EQ(question.schema.jsonSchema, ContextualFillerJudgmentList::generationSchema().jsonSchema);
}

// The schema text is compared exactly: each object forbids extra properties and requires its
// fields, and nothing limits the array length or the id values.
TEST(ContextualFillerJudgmentList, SchemaCarriesTheFixedDescriptionsAndNoFurtherConstraints)
{
    EXPECT_EQ(ContextualFillerJudgmentList::generationSchema().jsonSchema,
              R"({"type":"object","title":"ContextualFillerJudgmentList",)"
              R"("description":"Judgments for marked Japanese filler-word candidates.",)"
              R"("properties":{"judgments":{"type":"array",)"
              R"("description":"One judgment for every candidate id in the prompt.",)"
              R"("items":{"type":"object","title":"ContextualFillerJudgment",)"
              R"("description":"Whether one exact occurrence is a meaningless spoken filler.",)"
              R"("properties":{"id":{"type":"integer","description":"The candidate id copied unchanged from the prompt."},)"
              R"("isFiller":{"type":"boolean","description":"True only when this exact occurrence is a hesitation )"
              R"(filler with no meaning in the sentence."}},)"
              R"("required":["id","isFiller"],"additionalProperties":false}}},)"
              R"("required":["judgments"],"additionalProperties":false})");
}

// The decoder accepts fields in any order and surrounding whitespace, and keeps the answer's
// order. It rejects missing or mistyped fields, non-integer or quoted ids, extra keys, an id too
// large for its type, a non-object root and truncated JSON.
TEST(ContextualFillerJudgmentList, DecodesOnlyContentThatFitsTheSchema)
{
    EXPECT_EQ(ContextualFillerJudgmentList::decode(R"({"judgments":[{"isFiller":false,"id":2},{"id":1,"isFiller":true}]})"),
              (ContextualFillerJudgmentList{{{2, false}, {1, true}}}));
    EXPECT_EQ(ContextualFillerJudgmentList::decode(" {\"judgments\": []} \n"), ContextualFillerJudgmentList{});

    for (const char* misfit : {
             "",
             "not json",
             "[]",
             R"({})",
             R"({"judgments":{}})",
             R"({"judgments":[{"id":1}]})",
             R"({"judgments":[{"isFiller":true}]})",
             R"({"judgments":[{"id":"1","isFiller":true}]})",
             R"({"judgments":[{"id":1.5,"isFiller":true}]})",
             R"({"judgments":[{"id":1,"isFiller":"true"}]})",
             R"({"judgments":[{"id":1,"isFiller":true,"word":"その"}]})",
             R"({"judgments":[],"note":"none"})",
             R"({"judgments":[{"id":18446744073709551615,"isFiller":true}]})",
             R"({"judgments":[{"id":1,"isFiller":tr)",
         }) {
        EXPECT_EQ(ContextualFillerJudgmentList::decode(misfit), std::nullopt) << misfit;
    }
}

// An empty request list is answered with an empty result before any availability check, so an
// ineligible device or a model without Japanese does not turn it into an error.
TEST_F(ContextualFillerJudgeTest, AnswersNoRequestsWithoutAskingTheModelEvenWhenItIsUnavailable)
{
    model->modelAvailability = LanguageModelAvailability::deviceNotEligible;
    model->supportedLocales.clear();
    const Outcome outcome = judgeNow(judge, {});
    ASSERT_TRUE(outcome.judgments);
    EXPECT_TRUE(outcome.judgments->empty());
    EXPECT_EQ(model->availabilityQueries, 0);
    EXPECT_EQ(model->sessionsMade, 0);
}

// Each model availability maps to an unavailable reason, with notEnabled getting its own reason. A
// model supporting only en-US reports unsupportedLanguage whatever its availability.
TEST_F(ContextualFillerJudgeTest, MapsTheModelsAvailabilityToTheStatus)
{
    using enum FillerAssistantUnavailableReason;
    struct Case {
        bool supportsJapanese;
        LanguageModelAvailability availability;
        FillerAssistantStatus status;
    };
    const Case cases[] = {
        {true, LanguageModelAvailability::available, FillerAssistantStatus::available()},
        {true, LanguageModelAvailability::deviceNotEligible, FillerAssistantStatus::unavailable(deviceNotEligible)},
        {true, LanguageModelAvailability::notEnabled, FillerAssistantStatus::unavailable(appleIntelligenceNotEnabled)},
        {true, LanguageModelAvailability::modelNotReady, FillerAssistantStatus::unavailable(modelNotReady)},
        {true, LanguageModelAvailability::modelNotFound, FillerAssistantStatus::unavailable(modelNotFound)},
        {true, LanguageModelAvailability::noModelLoaded, FillerAssistantStatus::unavailable(noModelLoaded)},
        {false, LanguageModelAvailability::available, FillerAssistantStatus::unavailable(unsupportedLanguage)},
        {false, LanguageModelAvailability::modelNotReady, FillerAssistantStatus::unavailable(unsupportedLanguage)},
    };
    for (const auto& c : cases) {
        model->supportedLocales = c.supportsJapanese ? std::vector<std::string>{"ja-JP"} : std::vector<std::string>{"en-US"};
        model->modelAvailability = c.availability;
        // Reset per case so the query count checked below covers only this status call.
        model->availabilityQueries = 0;
        EXPECT_EQ(judge.assistantStatus(), c.status) << static_cast<int>(c.availability) << c.supportsJapanese;
        // The language is checked first; an unsupported one does not consult the availability.
        EXPECT_EQ(model->availabilityQueries, c.supportsJapanese ? 1 : 0);
    }
}

// Both an unready model and a model without Japanese fail with assistantUnavailable, and neither
// opens a session.
TEST_F(ContextualFillerJudgeTest, FailsWithoutAskingWhenTheModelIsUnavailable)
{
    model->modelAvailability = LanguageModelAvailability::modelNotReady;
    EXPECT_EQ(judgeNow(judge, twoCandidates).error, FillerRemovalError::assistantUnavailable);
    model->modelAvailability = LanguageModelAvailability::available;
    model->supportedLocales = {"en-US"};
    EXPECT_EQ(judgeNow(judge, twoCandidates).error, FillerRemovalError::assistantUnavailable);
    EXPECT_EQ(model->sessionsMade, 0);
}

// The answer must cover exactly ids 1, 2 and 3, in any order. A repeated id keeps its last
// verdict, since ids are checked as a set. A missing, extra or foreign id, or an empty list, fails
// with inconsistentJudgment.
TEST_F(ContextualFillerJudgeTest, AcceptsOnlyAnAnswerForExactlyTheAskedIds)
{
    struct Case {
        const char* answer;
        std::optional<ContextualFillerJudgments> expected; // nullopt: inconsistentJudgment
    };
    const Case cases[] = {
        {R"({"judgments":[{"id":3,"isFiller":true},{"id":1,"isFiller":false},{"id":2,"isFiller":true}]})",
         ContextualFillerJudgments{{1, false}, {2, true}, {3, true}}},
        // A repeated id: the later verdict stands.
        {R"({"judgments":[{"id":1,"isFiller":false},{"id":2,"isFiller":false},{"id":1,"isFiller":true},{"id":3,"isFiller":false}]})",
         ContextualFillerJudgments{{1, true}, {2, false}, {3, false}}},
        {R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true}]})", std::nullopt},
        {R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true},{"id":3,"isFiller":true},{"id":4,"isFiller":false}]})",
         std::nullopt},
        {R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true},{"id":4,"isFiller":true}]})", std::nullopt},
        {R"({"judgments":[]})", std::nullopt},
    };
    for (const auto& c : cases) {
        model->answer = std::string(c.answer);
        const Outcome outcome = judgeNow(judge, candidates({1, 2, 3}));
        if (c.expected) {
            EXPECT_EQ(outcome.judgments, c.expected) << c.answer << " " << outcome.error.message();
        } else {
            EXPECT_EQ(outcome.error, FillerRemovalError::inconsistentJudgment) << c.answer;
        }
    }
}

// Well-formed JSON that breaks the schema surfaces as the model layer's decodingFailure, not as
// inconsistentJudgment.
TEST_F(ContextualFillerJudgeTest, ReportsContentThatDoesNotFitTheSchemaAsADecodingFailure)
{
    model->answer = std::string(R"({"judgments":[{"id":1,"isFiller":"yes"}]})");
    EXPECT_EQ(judgeNow(judge, candidates({1})).error, platform::LanguageModelError::decodingFailure);
}

// An error the model returns reaches the caller with the same code.
TEST_F(ContextualFillerJudgeTest, PassesErrorsOfTheModelOnUnchanged)
{
    model->answer = make_error_code(platform::LanguageModelError::serverError);
    EXPECT_EQ(judgeNow(judge, candidates({1})).error, platform::LanguageModelError::serverError);
}

} // namespace
} // namespace orvane::filler
