#pragma once

#include "async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Whether the language model can answer now, and if not, why.
enum class LanguageModelAvailability {
    available,
    deviceNotEligible, // the machine cannot run the model
    notEnabled,        // the user has not turned the model on (or not set one up)
    modelNotReady,     // the model is set up but not downloaded, not loaded or not reachable yet
    modelNotFound,     // the service is there, but does not have the model set up
    noModelLoaded,     // the service is there, but has no model to answer with
};

// The shape of what the model is to generate: a JSON Schema of one root record, whose
// descriptions guide the model as much as the types constrain it.
struct LanguageModelGenerationSchema {
    // The root record's name ("ContextualFillerJudgmentList").
    std::string name;
    // The root record's JSON Schema, as compact JSON text.
    std::string jsonSchema;
};

struct LanguageModelGenerationOptions {
    // Always pick the most likely token, so that the same prompt gives the same answer.
    bool greedy = false;
    // At most this many tokens of answer; the model's own limit when absent.
    std::optional<int> maximumResponseTokens;
    // Show the schema to the model in the prompt too, not only to the constrained decoder.
    bool includeSchemaInPrompt = false;
};

// One conversation with the model, under fixed instructions. Holds no state that a caller
// relies on between calls; callers make one session per question.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;

    // Generates one value of `schema` in answer to `prompt` and gives its JSON text. Decoding it
    // into records is the caller's work; content that does not fit is the caller's to report
    // (LanguageModelError::decodingFailure). Fails with a LanguageModelError for everything
    // else that goes wrong. Cancelling the awaiting task abandons the request promptly and ends
    // it with the cancellation error. Waiting never blocks a thread of the awaiting executor.
    virtual async::Task<std::string> respond(std::string prompt, LanguageModelGenerationSchema schema,
                                             LanguageModelGenerationOptions options) = 0;

protected:
    LanguageModelSession() = default;
    LanguageModelSession(const LanguageModelSession&) = default;
    LanguageModelSession& operator=(const LanguageModelSession&) = default;
};

// The local language model that judges contextual fillers: its availability and sessions that
// generate content of a fixed schema (guided generation). Transcripts go to it, so an adapter
// keeps them on the machine unless the user chose otherwise.
//
// Threads: every member may be called from any thread; a session is used by one task at a time.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // Whether the model handles the language of `localeIdentifier` ("ja-JP").
    [[nodiscard]] virtual bool supportsLocale(std::string_view localeIdentifier) const = 0;

    // Quick and synchronous: never waits for the model or the network, so that the main thread
    // may ask. An adapter that has to ask a service answers from what it last learned.
    [[nodiscard]] virtual LanguageModelAvailability availability() const = 0;

    // A new session with no tools that follows `instructions`.
    [[nodiscard]] virtual std::unique_ptr<LanguageModelSession> makeSession(std::string instructions) = 0;

protected:
    LanguageModel() = default;
    LanguageModel(const LanguageModel&) = default;
    LanguageModel& operator=(const LanguageModel&) = default;
};

} // namespace orvane::platform
