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
// then fail with its error or succeed.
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

    [[nodiscard]] std::string identifier() const override { return identifier_; }

    async::Task<void> insert(std::string text) override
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
        inserted_.push_back(std::move(text));
    }

    // The text of every call, in order.
    [[nodiscard]] const std::vector<std::string>& attempts() const noexcept { return attempts_; }
    // The text of every call that succeeded, in order.
    [[nodiscard]] const std::vector<std::string>& inserted() const noexcept { return inserted_; }

private:
    std::string identifier_;
    std::deque<Outcome> script_;
    std::vector<std::string> attempts_;
    std::vector<std::string> inserted_;
};

} // namespace orvane::testing
