#pragma once

#include "async/Sleep.h"
#include "filler/ContextualFillerJudging.h"

#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::filler::testing {

// A contextual judge that answers after a scripted delay (on the executor's clock) with scripted
// verdicts or an error, and records what it was asked and whether its task was cancelled.
// Single-threaded tests.
class ScriptedContextualFillerJudge final : public ContextualFillerJudging {
public:
    struct Log {
        std::vector<std::vector<ContextualFillerRequest>> calls;
        int cancelled = 0;
        int answered = 0;
    };

    FillerAssistantStatus status = FillerAssistantStatus::available();
    async::Duration delay{0};
    std::variant<ContextualFillerJudgments, std::error_code> outcome = ContextualFillerJudgments{};
    // Shared with the judge's tasks, which may outlive the judge.
    std::shared_ptr<Log> log = std::make_shared<Log>();

    [[nodiscard]] FillerAssistantStatus assistantStatus() const override { return status; }

    async::Task<ContextualFillerJudgments> judge(std::vector<ContextualFillerRequest> requests) override
    {
        log->calls.push_back(requests);
        return answer(log, delay, outcome);
    }

private:
    static async::Task<ContextualFillerJudgments> answer(std::shared_ptr<Log> log, async::Duration delay,
                                                         std::variant<ContextualFillerJudgments, std::error_code> outcome)
    {
        try {
            co_await async::sleepFor(delay);
        } catch (const std::system_error&) {
            ++log->cancelled;
            throw;
        }
        ++log->answered;
        if (const auto* error = std::get_if<std::error_code>(&outcome)) throw std::system_error(*error);
        co_return std::get<ContextualFillerJudgments>(outcome);
    }
};

} // namespace orvane::filler::testing
