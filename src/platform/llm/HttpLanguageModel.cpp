/*
 * Backs the language model with a shared Status record that keeps the outcome of the last
 * /v1/models probe, keyed by the settings it was made with, and marks the settings of the probe
 * under way. availability() answers from that record at once and starts at most one background
 * probe per settings value. probe() reads the server's model list and records it, makeSession()
 * takes its model from the record, and a session's respond() sends one chat-completion request and
 * turns curl, HTTP and parse failures into LanguageModelError codes. Probes hold Status by
 * shared_ptr, so it outlives the model while one runs.
 */
#include "platform/llm/HttpLanguageModel.h"

#include "async/Spawn.h"
#include "platform/LanguageModelError.h"
#include "platform/llm/LanguageModelServerProtocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane::platform {

// Every field but `clock` is read and written only under `mutex`, since availability(),
// makeSession() and probes may run on different threads.
struct HttpLanguageModel::Status {
    explicit Status(async::Executor& clockSource) : clock(clockSource) {}

    // Called when a probe ends: the last probe to end wins, whatever settings it used. `probing`
    // is cleared only when it names these same settings, so a probe started meanwhile for newer
    // settings stays marked as under way.
    void record(const LanguageModelServerSettings& settings, LanguageModelAvailability result,
                std::optional<std::string> listedFirst)
    {
        std::lock_guard lock(mutex);
        probedSettings = settings;
        availability = result;
        firstModel = std::move(listedFirst);
        probedAt = clock.now();
        if (probing == settings) probing.reset();
    }

    // The model to ask for with `settings`: the one set up, else the first the server listed
    // when it was last asked with these settings.
    std::optional<std::string> modelFor(const LanguageModelServerSettings& settings)
    {
        // A model that is set up wins, and needs no lock.
        if (settings.model) return settings.model;
        std::lock_guard lock(mutex);
        // The listed model is used only for exactly equal settings: here settings.model is
        // nullopt, so the last ended probe must also have had no model and the same endpoint.
        return probedSettings == settings ? firstModel : std::nullopt;
    }

    // Clears only the under-way mark; the last recorded outcome stays as it was.
    void abandon(const LanguageModelServerSettings& settings)
    {
        std::lock_guard lock(mutex);
        if (probing == settings) probing.reset();
    }

    async::Executor& clock;
    std::mutex mutex;
    // The settings of the last probe that ended, and its outcome.
    std::optional<LanguageModelServerSettings> probedSettings;
    LanguageModelAvailability availability = LanguageModelAvailability::modelNotReady;
    // The first model of the server's list then, if it gave one.
    std::optional<std::string> firstModel;
    // The executor's clock when the probe ended; availability() compares its age with
    // statusLifetime.
    async::TimePoint probedAt;
    // The settings of the probe under way, if any.
    std::optional<LanguageModelServerSettings> probing;
};

namespace {

bool isSuccess(long status)
{
    // Only 2xx counts: 204 passes, while 301 and 404 do not.
    return status >= 200 && status < 300;
}

// What a successful /v1/models answer says about `model` (none set up: any model will do).
LanguageModelAvailability availabilityIn(const std::optional<std::vector<std::string>>& models,
                                         const std::optional<std::string>& model)
{
    // A server whose list cannot be read answers with whatever it has loaded.
    if (!models) return model ? LanguageModelAvailability::modelNotFound : LanguageModelAvailability::available;
    // A readable but empty list means no model is loaded, whether or not one is set up.
    if (models->empty()) return LanguageModelAvailability::noModelLoaded;
    // The model set up must equal a listed id exactly.
    if (model && std::find(models->begin(), models->end(), *model) == models->end())
        return LanguageModelAvailability::modelNotFound;
    return LanguageModelAvailability::available;
}

// Holds its own copies of the client, the settings (with the model already chosen by
// makeSession()) and the instructions.
class HttpLanguageModelSession final : public LanguageModelSession {
public:
    HttpLanguageModelSession(CurlHttpClient client, LanguageModelServerSettings settings, std::string instructions)
        : client_(std::move(client)), settings_(std::move(settings)), instructions_(std::move(instructions))
    {
    }

    async::Task<std::string> respond(std::string prompt, LanguageModelGenerationSchema schema,
                                     LanguageModelGenerationOptions options) override
    {
        // Everything is passed by value into a static coroutine, so the returned task keeps its
        // own state and does not refer to the session once it has been created.
        return exchange(client_, settings_, instructions_, std::move(prompt), std::move(schema), options);
    }

private:
    static async::Task<std::string> exchange(CurlHttpClient client, LanguageModelServerSettings settings,
                                             std::string instructions, std::string prompt,
                                             LanguageModelGenerationSchema schema,
                                             LanguageModelGenerationOptions options)
    {
        const auto url = settings.url(HttpLanguageModel::chatCompletionsPath);
        // A missing or invalid endpoint fails before any request is made.
        if (!url) throw std::system_error(LanguageModelError::unavailable, "no valid language-model server address");

        // A schema string that is not JSON makes nlohmann throw its own parse error here, not a
        // LanguageModelError.
        const auto schemaJson = nlohmann::ordered_json::parse(schema.jsonSchema);
        std::string userContent = std::move(prompt);
        // The schema text goes in unchanged, right after the note.
        if (options.includeSchemaInPrompt) {
            userContent += HttpLanguageModel::schemaNote;
            userContent += schema.jsonSchema;
        }
        nlohmann::ordered_json body;
        // With no model known the key is left out, so the server picks one.
        if (settings.model) body["model"] = *settings.model;
        body["messages"] = nlohmann::ordered_json::array({
            {{"role", "system"}, {"content", instructions}},
            {{"role", "user"}, {"content", userContent}},
        });
        // Without greedy, no temperature is sent and the server's default applies.
        if (options.greedy) body["temperature"] = 0;
        if (options.maximumResponseTokens) body["max_tokens"] = *options.maximumResponseTokens;
        // With streaming off, the whole answer arrives in one body, which is what
        // completionContent() reads.
        body["stream"] = false;
        body["response_format"] = {
            {"type", "json_schema"},
            {"json_schema", {{"name", schema.name}, {"strict", true}, {"schema", schemaJson}}},
        };

        // Named rather than a temporary in the co_await expression: g++ 12 destroys such
        // temporaries twice.
        auto exchange = client.perform(
            {.url = *url,
             .jsonBody = body.dump(),
             .timeLimit = std::chrono::duration_cast<std::chrono::milliseconds>(HttpLanguageModel::responseTimeLimit)});
        HttpResponse response;
        // Curl failures become connectionFailed and keep curl's message; errors of any other
        // category pass through unchanged.
        try {
            response = co_await std::move(exchange);
        } catch (const std::system_error& error) {
            if (error.code().category() != curlErrorCategory()) throw;
            throw std::system_error(LanguageModelError::connectionFailed, error.what());
        }
        // The body of a non-2xx answer is dropped; only its status goes into the message.
        if (!isSuccess(response.status))
            throw std::system_error(LanguageModelError::serverError, "HTTP status " + std::to_string(response.status));
        auto content = LanguageModelServerProtocol::completionContent(response.body);
        // A 2xx body without a string at choices[0].message.content counts as malformed.
        if (!content) throw std::system_error(LanguageModelError::malformedResponse, "no choices[0].message.content");
        co_return std::move(*content);
    }

    CurlHttpClient client_;
    LanguageModelServerSettings settings_;
    std::string instructions_;
};

} // namespace

HttpLanguageModel::HttpLanguageModel(SettingsSource settings, CurlHttpClient client, async::Executor& executor)
    : settings_(std::move(settings)),
      executor_(executor),
      client_(std::move(client)),
      status_(std::make_shared<Status>(executor))
{
    // An empty source is refused here because availability() and makeSession() call it without
    // checking.
    if (!settings_) throw std::invalid_argument("HttpLanguageModel: no settings source");
}

bool HttpLanguageModel::supportsLocale(std::string_view) const
{
    return true;
}

LanguageModelAvailability HttpLanguageModel::availability() const
{
    // Read fresh each call, so a change made in the settings holds at once.
    const LanguageModelServerSettings settings = settings_();
    // Without an endpoint, Status is neither read nor changed.
    if (!settings.endpoint) return LanguageModelAvailability::notEnabled;

    LanguageModelAvailability answer = LanguageModelAvailability::modelNotReady;
    bool startProbe = false;
    {
        std::lock_guard lock(status_->mutex);
        const bool current = status_->probedSettings == settings;
        if (current) answer = status_->availability;
        // Example: a probe with the same settings ended at t=10 s. A call at 11.5 s answers from
        // it and starts nothing; a call at 12.5 s (2.5 s > 2 s) still answers from it but starts a
        // probe, unless one for these settings is already marked. New settings answer
        // modelNotReady and start a probe.
        const bool fresh = current && executor_.now() - status_->probedAt <= statusLifetime;
        if (!fresh && status_->probing != settings) {
            status_->probing = settings;
            startProbe = true;
        }
    }
    // Spawned only after the lock is released, so the probe's own locking of status_ never finds
    // it held here.
    if (startProbe) spawn(executor_, probe(client_, settings, status_));
    return answer;
}

std::unique_ptr<LanguageModelSession> HttpLanguageModel::makeSession(std::string instructions)
{
    LanguageModelServerSettings settings = settings_();
    // The model is chosen once, so a session keeps it even if a later probe lists another model
    // first.
    settings.model = status_->modelFor(settings);
    return std::make_unique<HttpLanguageModelSession>(client_, std::move(settings), std::move(instructions));
}

async::Task<LanguageModelAvailability> HttpLanguageModel::probeAvailability()
{
    // Does not set the under-way mark, so it can run beside a background probe for the same
    // settings; both record their outcome.
    return probe(client_, settings_(), status_);
}

async::Task<LanguageModelAvailability> HttpLanguageModel::probe(CurlHttpClient client,
                                                                LanguageModelServerSettings settings,
                                                                std::shared_ptr<Status> status)
{
    // Nothing is recorded without an endpoint.
    if (!settings.endpoint) co_return LanguageModelAvailability::notEnabled;
    // Stays modelNotReady, and is recorded so, when the address is invalid, the status is not 2xx,
    // or curl fails.
    LanguageModelAvailability result = LanguageModelAvailability::modelNotReady;
    std::optional<std::string> firstModel;
    if (const auto url = settings.url(modelsPath)) {
        auto exchange = client.perform(
            {.url = *url, .timeLimit = std::chrono::duration_cast<std::chrono::milliseconds>(probeTimeLimit)});
        try {
            const HttpResponse response = co_await std::move(exchange);
            if (isSuccess(response.status)) {
                const auto models = LanguageModelServerProtocol::listedModels(response.body);
                result = availabilityIn(models, settings.model);
                // A first model is remembered only from a non-empty list.
                if (models && !models->empty()) firstModel = models->front();
            }
        } catch (const std::system_error& error) {
            if (error.code().category() != curlErrorCategory()) {
                // Cancelled: nothing learned, but the next availability() may probe again.
                status->abandon(settings);
                // Nothing is recorded: the previous outcome for these settings, if any, stays.
                throw;
            }
            // No server there (or no answer in time): not ready.
        }
    }
    status->record(settings, result, std::move(firstModel));
    co_return result;
}

} // namespace orvane::platform
