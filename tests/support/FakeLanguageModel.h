/*
 * Stands in for the language model port. Availability and locale support come from public fields.
 * Each session keeps the instructions it was made with and a reference to the model, so the model
 * must outlive its sessions. Every respond call first appends a Question to the model's shared
 * `questions` list and then answers with whatever `answer` holds at that moment, so changing
 * `answer` between calls changes what later calls get.
 */
#pragma once

#include "async/Task.h"
#include "platform/LanguageModel.h"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::testing {

// A language model with a scripted availability and answer that records every question.
// For single-threaded tests.
class FakeLanguageModel final : public platform::LanguageModel {
public:
    // One respond call as the session saw it: the session's instructions together with the prompt,
    // schema and options passed to that call.
    struct Question {
        std::string instructions;
        std::string prompt;
        platform::LanguageModelGenerationSchema schema;
        platform::LanguageModelGenerationOptions options;
    };

    // The locales the model handles.
    std::vector<std::string> supportedLocales{"ja-JP"};
    // Returned as is by availability(), which also counts each query in `availabilityQueries`.
    platform::LanguageModelAvailability modelAvailability = platform::LanguageModelAvailability::available;
    // The generated JSON text, or the error, that every question gets.
    std::variant<std::string, std::error_code> answer = std::string(R"({"judgments":[]})");

    // Every question asked, in order, and how many sessions were made.
    std::vector<Question> questions;
    int sessionsMade = 0;
    // Mutable so that the const availability() can still count its calls.
    mutable int availabilityQueries = 0;

    // Exact string comparison, so with the default list "ja-JP" is supported but "ja_JP" or "ja"
    // are not.
    [[nodiscard]] bool supportsLocale(std::string_view localeIdentifier) const override
    {
        for (const auto& locale : supportedLocales) {
            if (locale == localeIdentifier) return true;
        }
        return false;
    }

    [[nodiscard]] platform::LanguageModelAvailability availability() const override
    {
        ++availabilityQueries;
        return modelAvailability;
    }

    [[nodiscard]] std::unique_ptr<platform::LanguageModelSession> makeSession(std::string instructions) override
    {
        ++sessionsMade;
        return std::make_unique<Session>(*this, std::move(instructions));
    }

private:
    class Session final : public platform::LanguageModelSession {
    public:
        Session(FakeLanguageModel& model, std::string instructions)
            : model_(model), instructions_(std::move(instructions))
        {
        }

        async::Task<std::string> respond(std::string prompt, platform::LanguageModelGenerationSchema schema,
                                         platform::LanguageModelGenerationOptions options) override
        {
            // Recorded before the answer is examined, so a question that ends in an error still
            // appears in `questions`.
            model_.questions.push_back({instructions_, std::move(prompt), std::move(schema), options});
            // `answer` is copied into reply's parameter, so later changes to the model's answer do
            // not affect this call.
            return reply(model_.answer);
        }

    private:
        static async::Task<std::string> reply(std::variant<std::string, std::error_code> answer)
        {
            // A stored error_code becomes a thrown std::system_error carrying that code; otherwise
            // the string alternative is returned.
            if (const auto* error = std::get_if<std::error_code>(&answer)) throw std::system_error(*error);
            co_return std::get<std::string>(answer);
        }

        FakeLanguageModel& model_;
        std::string instructions_;
    };
};

} // namespace orvane::testing
