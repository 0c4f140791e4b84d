#pragma once

#include "async/Task.h"
#include "filler/ContextualFillerRequest.h"
#include "filler/FillerAssistantStatus.h"

#include <cstdint>
#include <map>
#include <vector>

namespace orvane::filler {

// The verdicts of one judgement: candidate id → true when that occurrence is a filler.
using ContextualFillerJudgments = std::map<std::int64_t, bool>;

// Decides, occurrence by occurrence, whether a word of `contextual` mode is a meaningless
// filler where it stands.
class ContextualFillerJudging {
public:
    virtual ~ContextualFillerJudging() = default;

    // Whether judging can run on this machine. Quick, never fails, callable from any thread.
    [[nodiscard]] virtual FillerAssistantStatus assistantStatus() const = 0;

    // One verdict for each request. May fail with a FillerRemovalError or an error of the
    // language-model service; cancelling the awaiting task abandons the question. The task
    // does not refer to the judge once started, so it may outlive it.
    virtual async::Task<ContextualFillerJudgments> judge(std::vector<ContextualFillerRequest> requests) = 0;

protected:
    ContextualFillerJudging() = default;
    ContextualFillerJudging(const ContextualFillerJudging&) = default;
    ContextualFillerJudging& operator=(const ContextualFillerJudging&) = default;
};

} // namespace orvane::filler
