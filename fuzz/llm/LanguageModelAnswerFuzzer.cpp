// Feeds arbitrary bytes to the readers of a language-model server's answers, as the body of an
// HTTP answer (libcurl reads the HTTP itself), and what they find to the contextual judge:
// - a chat completion gives its content or nothing, and that content put back into a completion
//   reads back as itself;
// - the judge, asked about candidates 1 and 2, gives verdicts on exactly those two, or fails with
//   decodingFailure when the content does not fit the schema and with inconsistentJudgment when
//   it judges other ids, never anything else;
// - a judgment list read from the content, written back as JSON, reads back as itself;
// - the model ids read from a model list, written back as a list of those models, read back as
//   themselves, in their order.
#include "FuzzInvariant.h"
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "filler/ContextualFillerJudgmentList.h"
#include "filler/FillerRemovalError.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "platform/LanguageModelError.h"
#include "platform/llm/LanguageModelServerProtocol.h"
#include "support/FakeLanguageModel.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace orvane;
using filler::ContextualFillerJudgmentList;
using platform::LanguageModelServerProtocol;

namespace {

using orvane::fuzz::check;

std::string completion(const std::string& content)
{
    return nlohmann::json{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}
        .dump();
}

std::string modelList(const std::vector<std::string>& models)
{
    nlohmann::json data = nlohmann::json::array();
    for (const auto& model : models) data.push_back({{"id", model}, {"object", "model"}});
    return nlohmann::json{{"object", "list"}, {"data", data}}.dump();
}

std::string written(const ContextualFillerJudgmentList& list)
{
    nlohmann::json judgments = nlohmann::json::array();
    for (const auto& judgment : list.judgments) judgments.push_back({{"id", judgment.id}, {"isFiller", judgment.isFiller}});
    return nlohmann::json{{"judgments", judgments}}.dump();
}

void judge(const std::string& content)
{
    const auto model = std::make_shared<testing::FakeLanguageModel>();
    model->answer = content;
    filler::FoundationModelContextualFillerJudge judge(model);
    async::ManualExecutor executor;
    auto handle = async::spawn(executor, judge.judge({{1, "その", "<target>その</target>本"}, {2, "あの", "<target>あの</target>ね"}}));
    executor.runUntilIdle();
    check(handle.isDone(), "the judge did not finish");

    const auto list = ContextualFillerJudgmentList::decode(content);
    std::set<std::int64_t> ids;
    if (list) {
        for (const auto& judgment : list->judgments) ids.insert(judgment.id);
    }
    try {
        const auto judgments = handle.get();
        check(list && ids == std::set<std::int64_t>{1, 2}, "verdicts from content that does not judge 1 and 2");
        filler::ContextualFillerJudgments lastVerdicts;
        for (const auto& judgment : list->judgments) lastVerdicts.insert_or_assign(judgment.id, judgment.isFiller);
        check(judgments == lastVerdicts, "verdicts other than the last one given for each id");
    } catch (const std::system_error& error) {
        if (!list) {
            check(error.code() == platform::LanguageModelError::decodingFailure, "content off the schema, not decodingFailure");
        } else {
            check(error.code() == filler::FillerRemovalError::inconsistentJudgment, "an error other than inconsistentJudgment");
            check(ids != std::set<std::int64_t>{1, 2}, "inconsistentJudgment for content that judges 1 and 2");
        }
    }

    if (list) check(ContextualFillerJudgmentList::decode(written(*list)) == list, "a list written back reads as another");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto models = LanguageModelServerProtocol::listedModels(body))
        check(LanguageModelServerProtocol::listedModels(modelList(*models)) == models,
              "a model list written back reads as other models");

    const auto content = LanguageModelServerProtocol::completionContent(body);
    if (!content) return 0;
    check(LanguageModelServerProtocol::completionContent(completion(*content)) == content,
          "content put back into a completion reads as other content");
    judge(*content);
    return 0;
}
