#pragma once

#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "speech/TextInsertionMethod.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeyboardEventPoster.h"
#include "support/TrackedExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::insertion {

using namespace std::chrono_literals;

// Insertions called from a task on the main executor, with their work on a background executor:
// two tracked executors over one manual executor, so that both share virtual time and tests can
// tell on which of the two each platform call was made.
class InsertionTest : public ::testing::Test {
protected:
    // Where an insertion and its caller ended up.
    struct Outcome {
        std::exception_ptr error;
        // The caller went on on the main executor after the insertion.
        bool resumedOnMain = false;
        // What `insertInto` returned.
        std::string untyped;
    };

    // Calls `method.insert(text)`, or `method.insertInto(text, target)` when a target is given,
    // from a task on the main executor and runs what is due now.
    async::TaskHandle<Outcome> start(speech::TextInsertionMethod& method, std::string text,
                                     std::optional<platform::KeyboardEventTarget> target = std::nullopt)
    {
        auto handle = async::spawn(main, callInsert(method, std::move(text), target, main));
        executor.runUntilIdle();
        return handle;
    }

    // Starts the insertion and lets every wait pass.
    Outcome insert(speech::TextInsertionMethod& method, std::string text,
                   std::optional<platform::KeyboardEventTarget> target = std::nullopt)
    {
        const auto handle = start(method, std::move(text), target);
        executor.advance(1min);
        EXPECT_TRUE(handle.isDone());
        return handle.isDone() ? handle.get() : Outcome{};
    }

    // The error code an insertion failed with; an empty code when it succeeded or failed with an
    // exception other than std::system_error.
    static std::error_code codeOf(const std::exception_ptr& error)
    {
        if (!error) return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::system_error& e) {
            return e.code();
        } catch (...) {
            return {};
        }
    }

    // Records, for every call of a platform service, whether it was made where it belongs.
    void expectCallsOn(const testing::TrackedExecutor& expected, std::vector<bool>& placements)
    {
        placements.clear();
        const auto record = [&expected, &placements] { placements.push_back(expected.isRunningJob()); };
        accessibility.onAccess = record;
        events.onAccess = record;
    }

    async::ManualExecutor executor;
    testing::TrackedExecutor main{executor};
    testing::TrackedExecutor background{executor};
    testing::FakeAccessibility accessibility;
    testing::FakeKeyboardEventPoster events;

private:
    static async::Task<Outcome> callInsert(speech::TextInsertionMethod& method, std::string text,
                                           std::optional<platform::KeyboardEventTarget> target,
                                           const testing::TrackedExecutor& mainExecutor)
    {
        Outcome outcome;
        try {
            if (target) {
                outcome.untyped = co_await method.insertInto(std::move(text), *target);
            } else {
                co_await method.insert(std::move(text));
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.resumedOnMain = mainExecutor.isRunningJob();
        co_return outcome;
    }
};

} // namespace orvane::insertion
