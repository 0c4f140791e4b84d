#pragma once

#include "speech/TextInsertionMethod.h"
#include "support/EventLog.h"
#include "support/Gate.h"

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// An insertion method that records every call instead of inserting. Calls follow a script, one
// outcome per call in order (a call without one succeeds at once): wait at the outcome's gate,
// then fail with its error or succeed. A call that names a target may be cut short (`cutShortNext`).
class RecordingInsertionMethod final : public speech::TextInsertionMethod {
public:
    struct Outcome {
        std::exception_ptr error;
        std::optional<Gate> gate;
    };

    explicit RecordingInsertionMethod(std::string identifier = "recording-insertion")
        : identifier_(std::move(identifier))
    {
    }

    std::shared_ptr<EventLog> log;

    void enqueue(Outcome outcome) { script_.push_back(std::move(outcome)); }
    void failNext(std::exception_ptr error) { enqueue({std::move(error), std::nullopt}); }
    // The next call with a target leaves `untyped` (the end of its text) out.
    void cutShortNext(std::string untyped) { untyped_.push_back(std::move(untyped)); }

    [[nodiscard]] std::string identifier() const override { return identifier_; }

    async::Task<void> insert(std::string text) override { (void)co_await run(std::move(text), false); }

    async::Task<std::string> insertInto(std::string text, platform::KeyboardEventTarget target) override
    {
        targets_.push_back(target);
        co_return co_await run(std::move(text), true);
    }

    // The text of every call, in order.
    [[nodiscard]] const std::vector<std::string>& attempts() const noexcept { return attempts_; }
    // The text of every call that succeeded, in order, without what did not go in.
    [[nodiscard]] const std::vector<std::string>& inserted() const noexcept { return inserted_; }
    // The target of every `insertInto` call, in order.
    [[nodiscard]] const std::vector<platform::KeyboardEventTarget>& targets() const noexcept { return targets_; }

private:
    async::Task<std::string> run(std::string text, bool hasTarget)
    {
        attempts_.push_back(text);
        if (log) log->add("insert(" + identifier_ + "): " + text);
        Outcome outcome;
        if (!script_.empty()) {
            outcome = std::move(script_.front());
            script_.pop_front();
        }
        if (outcome.gate) co_await outcome.gate->wait();
        if (outcome.error) std::rethrow_exception(outcome.error);
        std::string untyped;
        if (hasTarget && !untyped_.empty()) {
            untyped = std::move(untyped_.front());
            untyped_.pop_front();
        }
        text.resize(text.size() - untyped.size());
        inserted_.push_back(std::move(text));
        co_return untyped;
    }

    std::string identifier_;
    std::deque<Outcome> script_;
    std::deque<std::string> untyped_;
    std::vector<std::string> attempts_;
    std::vector<std::string> inserted_;
    std::vector<platform::KeyboardEventTarget> targets_;
};

} // namespace orvane::testing
