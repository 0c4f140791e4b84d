/*
 * Forwards each call to one of two judges, chosen anew on every call from the stored judge
 * setting, so a settings change applies from the next call on.
 */
#include "filler/ConfiguredContextualFillerJudge.h"

#include "filler/ContextualFillerJudgeSettings.h"

#include <stdexcept>
#include <utility>

namespace orvane::filler {

ConfiguredContextualFillerJudge::ConfiguredContextualFillerJudge(
    std::shared_ptr<const platform::UserDefaults> defaults, std::shared_ptr<ContextualFillerJudging> builtinJudge,
    std::shared_ptr<ContextualFillerJudging> languageModelJudge)
    : defaults_(std::move(defaults)), builtin_(std::move(builtinJudge)), languageModel_(std::move(languageModelJudge))
{
    // All three collaborators are required, so chosen() can dereference them without checking.
    if (!defaults_ || !builtin_ || !languageModel_)
        throw std::invalid_argument("ConfiguredContextualFillerJudge: missing collaborator");
}

FillerAssistantStatus ConfiguredContextualFillerJudge::assistantStatus() const
{
    return chosen().assistantStatus();
}

async::Task<ContextualFillerJudgments> ConfiguredContextualFillerJudge::judge(
    std::vector<ContextualFillerRequest> requests)
{
    // The judge is picked once, when the call starts, and the returned task comes from that judge
    // alone, so a later settings change does not redirect it.
    return chosen().judge(std::move(requests));
}

ContextualFillerJudging& ConfiguredContextualFillerJudge::chosen() const
{
    return ContextualFillerJudgeSettings::loadJudge(*defaults_) == ContextualFillerJudgeKind::languageModel
               ? *languageModel_
               : *builtin_;
}

} // namespace orvane::filler
