/*
 * Asks an on-device language model whether candidate words are fillers in their context. The
 * status puts locale support before availability and maps each availability to an unavailable
 * reason. judge hands the batch to ask, which checks the status again and sends one prompt of id,
 * word and context blocks with greedy decoding against the judgment-list schema. It decodes the
 * reply into verdicts keyed by id and accepts them only when they cover exactly the asked ids;
 * each failure is thrown as std::system_error.
 */
#include "filler/FoundationModelContextualFillerJudge.h"

#include "filler/ContextualFillerJudgmentList.h"
#include "filler/FillerRemovalError.h"
#include "platform/LanguageModelError.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

namespace orvane::filler {

namespace {

using platform::LanguageModelAvailability;

FillerAssistantStatus statusFor(const platform::LanguageModel& model)
{
    using enum FillerAssistantUnavailableReason;
    // Checked first, so an unsupported language is reported even when the model itself is
    // available.
    if (!model.supportsLocale(FoundationModelContextualFillerJudge::japaneseLocale))
        return FillerAssistantStatus::unavailable(unsupportedLanguage);
    switch (model.availability()) {
    case LanguageModelAvailability::available:
        return FillerAssistantStatus::available();
    case LanguageModelAvailability::deviceNotEligible:
        return FillerAssistantStatus::unavailable(deviceNotEligible);
    case LanguageModelAvailability::notEnabled:
        return FillerAssistantStatus::unavailable(appleIntelligenceNotEnabled);
    case LanguageModelAvailability::modelNotFound:
        return FillerAssistantStatus::unavailable(modelNotFound);
    case LanguageModelAvailability::noModelLoaded:
        return FillerAssistantStatus::unavailable(noModelLoaded);
    case LanguageModelAvailability::modelNotReady:
        break;
    }
    // Not ready, and whatever reason an adapter may report beyond the named ones.
    return FillerAssistantStatus::unavailable(modelNotReady);
}

} // namespace

FoundationModelContextualFillerJudge::FoundationModelContextualFillerJudge(
    std::shared_ptr<platform::LanguageModel> model)
    : model_(std::move(model))
{
    if (!model_) throw std::invalid_argument("FoundationModelContextualFillerJudge: no language model");
}

FillerAssistantStatus FoundationModelContextualFillerJudge::assistantStatus() const
{
    return statusFor(*model_);
}

async::Task<ContextualFillerJudgments> FoundationModelContextualFillerJudge::judge(
    std::vector<ContextualFillerRequest> requests)
{
    // The coroutine gets its own copy of the model pointer and the moved requests as parameters.
    // These live in its frame across the await, so nothing it uses refers to this object.
    return ask(model_, std::move(requests));
}

std::string FoundationModelContextualFillerJudge::prompt(std::span<const ContextualFillerRequest> requests)
{
    std::string text(promptIntroduction);
    // Two requests give the introduction, then the id, word and context lines for the first, a
    // line of three dashes, and the same three lines for the second.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i > 0) text += "\n---\n";
        text += "id: " + std::to_string(requests[i].id);
        text += "\nword: " + requests[i].text;
        text += "\ncontext: " + requests[i].context;
    }
    return text;
}

async::Task<ContextualFillerJudgments> FoundationModelContextualFillerJudge::ask(
    std::shared_ptr<platform::LanguageModel> model, std::vector<ContextualFillerRequest> requests)
{
    // An empty batch returns at once, before the model's availability is checked.
    if (requests.empty()) co_return ContextualFillerJudgments{};
    // The status is checked again on every call rather than taken from an earlier assistantStatus.
    if (!statusFor(*model).isAvailable()) throw std::system_error(FillerRemovalError::assistantUnavailable);

    const auto session = model->makeSession(std::string(instructions));
    // Named rather than a temporary in the co_await expression: g++ 12 destroys such temporaries twice.
    auto response = session->respond(
        prompt(requests), ContextualFillerJudgmentList::generationSchema(),
        {.greedy = true, .maximumResponseTokens = maximumResponseTokens, .includeSchemaInPrompt = true});
    const std::string content = co_await std::move(response);
    const auto list = ContextualFillerJudgmentList::decode(content);
    if (!list) {
        throw std::system_error(platform::LanguageModelError::decodingFailure,
                                "the answer does not fit ContextualFillerJudgmentList");
    }

    // In answer order, so that of repeated ids the later verdict stands.
    ContextualFillerJudgments judgments;
    for (const auto& judgment : list->judgments) judgments.insert_or_assign(judgment.id, judgment.isFiller);

    std::set<std::int64_t> asked;
    for (const auto& request : requests) asked.insert(request.id);
    // Duplicate request ids count once in `asked`. With ids 1 and 2 asked, an answer for 1 and 3
    // fails on the missing 2, and an answer for 1, 2 and 3 fails on its size.
    const bool judgesExactlyTheAskedIds =
        judgments.size() == asked.size() &&
        std::all_of(asked.begin(), asked.end(), [&](std::int64_t id) { return judgments.contains(id); });
    if (!judgesExactlyTheAskedIds) throw std::system_error(FillerRemovalError::inconsistentJudgment);
    co_return judgments;
}

} // namespace orvane::filler
