#pragma once

#include "async/Executor.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/LanguageModel.h"
#include "platform/llm/LanguageModelServerSettings.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::platform {

// The language model behind a local server with the OpenAI-compatible chat API (llama.cpp's
// server, Ollama, LM Studio), over HTTP.
//
// Availability: no endpoint set up → notEnabled; the server does not answer
// GET {endpoint}/v1/models with a success → modelNotReady; its list is empty → noModelLoaded;
// the model set up is not in it → modelNotFound; otherwise available. availability() never waits for the network: it answers
// from the last probe and starts a new one in the background (on `executor`) when that is older
// than statusLifetime or was made for other settings; until the first probe has ended it answers
// modelNotReady. probeAvailability() asks at once.
//
// A session's respond() sends one POST {endpoint}/v1/chat/completions:
//   {"model": M (the model set up, else the first one the last probe of these settings listed;
//              left out when neither is known),
//    "messages": [{"role":"system","content": INSTRUCTIONS},
//                 {"role":"user","content": PROMPT [+ "\n\nAnswer with JSON that matches this JSON schema:\n" + SCHEMA]}],
//    "temperature": 0 (greedy only), "max_tokens": N (when limited), "stream": false,
//    "response_format": {"type":"json_schema","json_schema":{"name": NAME,"strict":true,"schema": SCHEMA}}}
// and gives choices[0].message.content. Servers that constrain decoding with response_format
// do not show the schema to the model, hence the note in the prompt.
//
// The settings are read at every availability() and every makeSession(), so a change holds at
// once; the source is called from the callers' threads. Japanese is taken as supported: no server reports its languages, and the user chose
// the model. Any thread. The owner shuts `client` down before `executor` and the executors of
// the sessions' tasks go away (CurlHttpClient::shutdown).
class HttpLanguageModel final : public LanguageModel {
public:
    using SettingsSource = std::function<LanguageModelServerSettings()>;

    static constexpr std::chrono::seconds statusLifetime{2};
    static constexpr std::chrono::seconds probeTimeLimit{2};
    // A safety net only: callers bound their wait themselves and cancel.
    static constexpr std::chrono::seconds responseTimeLimit{30};
    static constexpr std::string_view modelsPath = "/v1/models";
    static constexpr std::string_view chatCompletionsPath = "/v1/chat/completions";
    static constexpr std::string_view schemaNote = "\n\nAnswer with JSON that matches this JSON schema:\n";

    // Probes run on `executor`, whose clock also dates them.
    HttpLanguageModel(SettingsSource settings, CurlHttpClient client, async::Executor& executor);

    [[nodiscard]] bool supportsLocale(std::string_view localeIdentifier) const override;
    [[nodiscard]] LanguageModelAvailability availability() const override;
    [[nodiscard]] std::unique_ptr<LanguageModelSession> makeSession(std::string instructions) override;

    // Asks the server now, records the answer for availability() and gives it.
    async::Task<LanguageModelAvailability> probeAvailability();

private:
    struct Status;
    static async::Task<LanguageModelAvailability> probe(CurlHttpClient client, LanguageModelServerSettings settings,
                                                        std::shared_ptr<Status> status);

    SettingsSource settings_;
    async::Executor& executor_;
    CurlHttpClient client_;
    std::shared_ptr<Status> status_;
};

} // namespace orvane::platform
