#pragma once

#include "filler/ContextualFillerJudging.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace orvane::filler {

// The judge the user chose ("fillerRemoval.judge", see ContextualFillerJudgeSettings), read
// afresh at every call, so that a choice made in the settings holds from the next dictation on
// and the settings show the status of the judge in use. Any thread, as its judges allow.
class ConfiguredContextualFillerJudge final : public ContextualFillerJudging {
public:
    ConfiguredContextualFillerJudge(std::shared_ptr<const platform::UserDefaults> defaults,
                                    std::shared_ptr<ContextualFillerJudging> builtinJudge,
                                    std::shared_ptr<ContextualFillerJudging> languageModelJudge);

    [[nodiscard]] FillerAssistantStatus assistantStatus() const override;
    async::Task<ContextualFillerJudgments> judge(std::vector<ContextualFillerRequest> requests) override;

private:
    [[nodiscard]] ContextualFillerJudging& chosen() const;

    std::shared_ptr<const platform::UserDefaults> defaults_;
    std::shared_ptr<ContextualFillerJudging> builtin_;
    std::shared_ptr<ContextualFillerJudging> languageModel_;
};

} // namespace orvane::filler
