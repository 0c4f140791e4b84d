// The contextual judge on the HTTP language-model adapter, against a real server on the
// loopback interface. These tests wait in real time for the server and libcurl's thread; the
// time limits themselves run in virtual time.
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "async/Timeout.h"
#include "filler/ContextualFillerJudgmentList.h"
#include "filler/FillerRemovalError.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/LanguageModelError.h"
#include "platform/llm/HttpLanguageModel.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::filler {
namespace {

using namespace std::chrono_literals;
using platform::HttpLanguageModel;
using platform::LanguageModelAvailability;
using platform::LanguageModelError;
using platform::LanguageModelServerSettings;
using Server = testing::LoopbackHttpServer;

// Caps every real-time wait on the server or libcurl, so a missing reply shows up as a failed
// expectation rather than a hang.
constexpr auto realTimeLimit = 10s;
// Two models: "test-model" is first, so it is picked when no model is configured; "other" shows
// that a listed model that is not first is still accepted.
const std::string modelList = R"({"object":"list","data":[{"id":"test-model","object":"model"},{"id":"other","object":"model"}]})";

std::string completion(const std::string& content)
{
    // One choice whose message content is the given text; the judge decodes its verdicts from that
    // content.
    return nlohmann::json{{"id", "chatcmpl-1"},
                          {"object", "chat.completion"},
                          {"choices",
                           {{{"index", 0},
                             {"message", {{"role", "assistant"}, {"content", content}}},
                             {"finish_reason", "stop"}}}}}
        .dump();
}

// A model server: lists its models, and answers every chat request with `chat` (nullopt: never).
Server::Handler modelServer(std::optional<Server::Response> chat)
{
    // Captures `chat` by value, so every chat request gets the same reply; a nullopt reply means
    // the request is never answered.
    return [chat](const Server::Request& request) -> std::optional<Server::Response> {
        if (request.method == "GET" && request.target == "/v1/models") return Server::Response{200, modelList};
        if (request.method == "POST" && request.target == "/v1/chat/completions") return chat;
        return Server::Response{404, "{}"};
    };
}

Server::Response chatAnswer(const std::string& content)
{
    return {200, completion(content)};
}

// Each context marks its candidate with <target> tags; the first also contains another filler
// ("えっと") that the prompt says to ignore.
const std::vector<ContextualFillerRequest> twoCandidates{
    {1, "その", "<target>その</target>、えっと、明日ですが"},
    {2, "なんか", "明日ですが<target>なんか</target>雨みたい"},
};

// Holds either the task's value or the error code of the std::system_error it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::error_code error;
};

class LanguageModelServerJudgeTest : public ::testing::Test {
protected:
    // Shuts the HTTP client down and then drains the executor, before the members are destroyed in
    // reverse order: server, client, executor.
    ~LanguageModelServerJudgeTest() override
    {
        client.shutdown();
        executor.runUntilIdle();
    }

    // Replaces any earlier server, so chatRequests afterwards counts only requests sent to the new
    // one.
    void serve(Server::Handler handler) { server = std::make_unique<Server>(std::move(handler)); }

    // A model on the test server (or on `endpoint`), asking for `modelName`.
    std::shared_ptr<HttpLanguageModel> makeModel(std::optional<std::string> modelName = "test-model",
                                                 std::optional<std::string> endpoint = std::nullopt)
    {
        // An explicit endpoint wins; without one and without a server the endpoint stays empty.
        if (!endpoint && server) endpoint = server->baseUrl();
        return std::make_shared<HttpLanguageModel>(
            [endpoint, modelName] { return LanguageModelServerSettings{endpoint, modelName}; }, client, executor);
    }

    // Runs `task` to its end, waiting in real time for the server.
    template <typename T>
    Outcome<T> run(async::Task<T> task)
    {
        auto handle = async::spawn(executor, std::move(task));
        // Keeps running the executor until the task is done or the real-time limit passes; a
        // timeout is recorded as a failed expectation.
        EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }, realTimeLimit));
        Outcome<T> outcome;
        // get() rethrows the task's failure; std::system_error is turned into a code, while any
        // other exception escapes the helper.
        try {
            outcome.value = handle.get();
        } catch (const std::system_error& e) {
            outcome.error = e.code();
        }
        return outcome;
    }

    // Probes the server, then judges `requests`.
    Outcome<ContextualFillerJudgments> judge(const std::shared_ptr<HttpLanguageModel>& model,
                                             std::vector<ContextualFillerRequest> requests = twoCandidates)
    {
        // The model knows its availability only after a probe (see the stale-probe test), and a
        // judge asked while it is not ready fails with assistantUnavailable.
        EXPECT_EQ(run(model->probeAvailability()).value, LanguageModelAvailability::available);
        FoundationModelContextualFillerJudge judge(model);
        return run(judge.judge(std::move(requests)));
    }

    std::vector<Server::Request> chatRequests() const
    {
        std::vector<Server::Request> chats;
        // The server also records the probe's GET of the model list, so only chat requests are
        // kept.
        for (auto& request : server->requests()) {
            if (request.target == "/v1/chat/completions") chats.push_back(request);
        }
        return chats;
    }

    async::ManualExecutor executor;
    platform::CurlHttpClient client;
    std::unique_ptr<Server> server;
};

// The schema as a JSON string's contents.
std::string quoted(const std::string& text)
{
    // Only double quotes get a backslash, which is how the schema text appears inside the user
    // message's JSON string.
    std::string out;
    for (const char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

TEST_F(LanguageModelServerJudgeTest, SendsTheExactChatRequest)
{
    serve(modelServer(chatAnswer(R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":false}]})")));
    const auto outcome = judge(makeModel());
    EXPECT_EQ(outcome.value, (ContextualFillerJudgments{{1, true}, {2, false}})) << outcome.error.message();

    const auto chats = chatRequests();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].method, "POST");
    EXPECT_EQ(chats[0].headers.at("content-type"), "application/json");
    // The schema appears twice in the body: escaped inside the prompt text and as raw JSON under
    // response_format.
    const std::string schema = ContextualFillerJudgmentList::generationSchema().jsonSchema;
    // Compared byte for byte, so key order and the fixed settings (temperature 0, max_tokens 256,
    // stream false, strict schema) are all part of the contract.
    EXPECT_EQ(chats[0].body,
              R"({"model":"test-model","messages":[{"role":"system","content":")" +
                  std::string(FoundationModelContextualFillerJudge::instructions) +
                  R"("},{"role":"user","content":"Classify each tagged candidate occurrence. The context may )"
                  R"(contain other filler words; judge only the occurrence inside the <target> tags.\n\n)"
                  R"(id: 1\nword: その\ncontext: <target>その</target>、えっと、明日ですが\n---\n)"
                  R"(id: 2\nword: なんか\ncontext: 明日ですが<target>なんか</target>雨みたい)"
                  R"(\n\nAnswer with JSON that matches this JSON schema:\n)" +
                  quoted(schema) +
                  R"("}],"temperature":0,"max_tokens":256,"stream":false,)"
                  R"("response_format":{"type":"json_schema","json_schema":{"name":"ContextualFillerJudgmentList",)"
                  R"("strict":true,"schema":)" +
                  schema + "}}}");
}

TEST_F(LanguageModelServerJudgeTest, AsksForTheFirstListedModelWhenNoneIsSetUp)
{
    serve(modelServer(chatAnswer(R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true}]})")));
    // With no model configured, the chat request names the first model in the list.
    EXPECT_TRUE(judge(makeModel(std::nullopt)).value);
    ASSERT_EQ(chatRequests().size(), 1u);
    EXPECT_EQ(chatRequests()[0].body.rfind(R"({"model":"test-model","messages":[)", 0), 0u) << chatRequests()[0].body;

    // A server whose list cannot be read is asked without a model: it answers with the one it has.
    serve([inner = modelServer(chatAnswer(R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true}]})"))](
              const Server::Request& request) -> std::optional<Server::Response> {
        // An HTML body makes the model list unreadable; chat requests still reach the inner
        // handler.
        if (request.target == "/v1/models") return Server::Response{200, "<html>"};
        return inner(request);
    });
    EXPECT_TRUE(judge(makeModel(std::nullopt)).value);

    // The second serve() replaced the server, so this counts only the second chat.
    ASSERT_EQ(chatRequests().size(), 1u);
    EXPECT_EQ(chatRequests()[0].body.rfind(R"({"messages":[)", 0), 0u) << chatRequests()[0].body;
}

TEST_F(LanguageModelServerJudgeTest, ChecksTheAnswersIds)
{
    // Id 1 appears twice; the expected result shows the later entry wins.
    serve(modelServer(chatAnswer(
        R"({"judgments":[{"id":1,"isFiller":false},{"id":2,"isFiller":false},{"id":1,"isFiller":true}]})")));
    EXPECT_EQ(judge(makeModel()).value, (ContextualFillerJudgments{{1, true}, {2, false}}));

    // A reply with no verdict for id 2 is rejected as inconsistent.
    serve(modelServer(chatAnswer(R"({"judgments":[{"id":1,"isFiller":true}]})")));
    EXPECT_EQ(judge(makeModel()).error, FillerRemovalError::inconsistentJudgment);
}

TEST_F(LanguageModelServerJudgeTest, FailsOnAnswersThatAreNotUsable)
{
    struct Case {
        Server::Response answer;
        std::error_code error;
    };
    // Content that is truncated or not JSON is a decoding failure; no choices, null content or a
    // non-JSON body is a malformed response; an HTTP 500 is a server error.
    const Case cases[] = {
        {chatAnswer("{\"judgments\":[{\"id\":1,"), make_error_code(LanguageModelError::decodingFailure)},
        {chatAnswer("Sure! Here are the judgments."), make_error_code(LanguageModelError::decodingFailure)},
        {{200, R"({"choices":[]})"}, make_error_code(LanguageModelError::malformedResponse)},
        {{200, R"({"choices":[{"message":{"role":"assistant","content":null}}]})"},
         make_error_code(LanguageModelError::malformedResponse)},
        {{200, "<html>"}, make_error_code(LanguageModelError::malformedResponse)},
        {{500, R"({"error":{"message":"model crashed"}})"}, make_error_code(LanguageModelError::serverError)},
    };
    for (const auto& c : cases) {
        serve(modelServer(c.answer));
        EXPECT_EQ(judge(makeModel()).error, c.error) << c.answer.status << " " << c.answer.body;
    }
}

TEST_F(LanguageModelServerJudgeTest, AbortsTheRequestWhenTheTimeLimitCancelsTheJudge)
{
    // The server never answers chat, so only the time limit can end the judgment.
    serve(modelServer(std::nullopt));
    const auto model = makeModel();
    ASSERT_EQ(run(model->probeAvailability()).value, LanguageModelAvailability::available);
    const auto judge = std::make_shared<FoundationModelContextualFillerJudge>(model);

    // withTimeout gets a factory for the judge task and a 1s limit measured on the executor's
    // virtual clock.
    auto handle = async::spawn(executor, [judge]() {
        return async::withTimeout(
            1s, [judge] { return judge->judge(twoCandidates); }, FillerRemovalError::timedOut);
    });
    executor.runUntilIdle();
    // Waits in real time until the chat request has reached the server, so it is in flight when
    // the clock moves.
    ASSERT_TRUE(server->waitForRequests(2, realTimeLimit)); // the probe and the chat request

    // Moving the virtual clock by 1s fires the limit at once, with no real waiting.
    executor.advance(1s);
    ASSERT_TRUE(handle.isDone());
    try {
        handle.get();
        ADD_FAILURE() << "no timeout";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), FillerRemovalError::timedOut);
    }
    // The cancelled judgement dropped its connection.
    EXPECT_TRUE(server->waitForAbandoned(1, realTimeLimit));
}

TEST_F(LanguageModelServerJudgeTest, IsNotReadyWithoutAServer)
{
    // The server is destroyed at the end of the block, leaving an endpoint with nothing behind it.
    std::string deadEndpoint;
    {
        const Server gone(modelServer(std::nullopt));
        deadEndpoint = gone.baseUrl();
    }
    const auto model = makeModel("test-model", deadEndpoint);
    // An unreachable endpoint reports modelNotReady, and the judge then refuses with
    // assistantUnavailable without failing on the network.
    EXPECT_EQ(run(model->probeAvailability()).value, LanguageModelAvailability::modelNotReady);
    FoundationModelContextualFillerJudge judge(model);
    EXPECT_EQ(judge.assistantStatus(),
              FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::modelNotReady));
    EXPECT_EQ(run(judge.judge(twoCandidates)).error, FillerRemovalError::assistantUnavailable);
}

TEST_F(LanguageModelServerJudgeTest, IsNotEnabledWithoutAnEndpointAndContactsNothing)
{
    serve(modelServer(std::nullopt));
    // Default settings have no endpoint.
    const auto model = std::make_shared<HttpLanguageModel>([] { return LanguageModelServerSettings{}; }, client,
                                                           executor);
    // Answered right away with no probe: the executor has nothing pending and the server receives
    // no request.
    EXPECT_EQ(model->availability(), LanguageModelAvailability::notEnabled);
    EXPECT_EQ(run(model->probeAvailability()).value, LanguageModelAvailability::notEnabled);
    EXPECT_EQ(FoundationModelContextualFillerJudge(model).assistantStatus(),
              FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::appleIntelligenceNotEnabled));
    EXPECT_EQ(executor.pendingCount(), 0u);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(LanguageModelServerJudgeTest, TellsAMissingModelFromAServerWithoutModels)
{
    serve(modelServer(std::nullopt));
    // A configured name missing from the list gives modelNotFound; "other" is accepted though it
    // is not listed first.
    EXPECT_EQ(run(makeModel("missing-model")->probeAvailability()).value, LanguageModelAvailability::modelNotFound);
    EXPECT_EQ(run(makeModel("other")->probeAvailability()).value, LanguageModelAvailability::available);

    // An empty model list gives noModelLoaded whether or not a model name is set.
    serve([](const Server::Request&) -> std::optional<Server::Response> {
        return Server::Response{200, R"({"object":"list","data":[]})"};
    });
    for (const auto& name : {std::optional<std::string>(), std::optional<std::string>("test-model")}) {
        const auto model = makeModel(name);
        EXPECT_EQ(run(model->probeAvailability()).value, LanguageModelAvailability::noModelLoaded);
        EXPECT_EQ(FoundationModelContextualFillerJudge(model).assistantStatus(),
                  FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::noModelLoaded));
    }
}

TEST_F(LanguageModelServerJudgeTest, AnswersFromTheLastProbeAndProbesAgainWhenItIsOld)
{
    serve(modelServer(std::nullopt));
    const auto model = makeModel();
    // Every request here is a probe, since no chat is sent.
    const auto probes = [&] { return server->requests().size(); };

    // Nothing known yet: not ready, while the first probe runs in the background.
    EXPECT_EQ(model->availability(), LanguageModelAvailability::modelNotReady);
    // The first availability() call starts a probe in the background; this waits until its answer
    // arrives.
    ASSERT_TRUE(executor.runUntil(
        [&] { return model->availability() == LanguageModelAvailability::available; }, realTimeLimit));
    EXPECT_EQ(probes(), 1u);

    // Two seconds later the cached answer is still used and no new probe is queued.
    executor.advance(2s);
    EXPECT_EQ(model->availability(), LanguageModelAvailability::available);
    executor.runUntilIdle();
    EXPECT_EQ(probes(), 1u) << "two seconds old is still fresh";

    // One more millisecond makes the answer stale: availability() still returns the last answer
    // but schedules a probe, and the second call does not schedule another.
    executor.advance(1ms);
    EXPECT_EQ(model->availability(), LanguageModelAvailability::available) << "the last answer while probing";
    EXPECT_EQ(model->availability(), LanguageModelAvailability::available);
    executor.runUntilIdle(); // starts the probe
    ASSERT_TRUE(server->waitForRequests(2, realTimeLimit));
    // Drains all pending work so the count includes every probe that was started.
    ASSERT_TRUE(executor.runUntil([&] { return executor.pendingCount() == 0; }, realTimeLimit));
    EXPECT_EQ(probes(), 2u) << "one probe at a time";
}

TEST_F(LanguageModelServerJudgeTest, ReachesALoopbackServerPastAnyProxySetting)
{
    serve(modelServer(chatAnswer(R"({"judgments":[{"id":1,"isFiller":true},{"id":2,"isFiller":true}]})")));
    // Nothing listens there: a request that went through the proxy would fail.
    const testing::ScopedEnvironment httpProxy("http_proxy", "http://127.0.0.1:9");
    const testing::ScopedEnvironment allProxy("ALL_PROXY", "http://127.0.0.1:9");
    const testing::ScopedEnvironment noProxy("no_proxy", std::nullopt);
    const testing::ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
    EXPECT_TRUE(judge(makeModel()).value);
    EXPECT_EQ(chatRequests().size(), 1u);
}

TEST(LanguageModelServerSettings, ReadsTheStoredKeysAndChecksTheEndpoint)
{
    platform::InMemoryUserDefaults defaults;
    // Empty defaults load as default settings, with no endpoint and no model.
    EXPECT_EQ(LanguageModelServerSettings::load(defaults), LanguageModelServerSettings{});
    defaults.set(LanguageModelServerSettings::endpointKey, "http://127.0.0.1:8080/");
    // An empty stored model name loads as no model.
    defaults.set(LanguageModelServerSettings::modelKey, "");
    const auto settings = LanguageModelServerSettings::load(defaults);
    EXPECT_EQ(settings, (LanguageModelServerSettings{"http://127.0.0.1:8080/", std::nullopt}));
    // The path is joined without doubling the endpoint's trailing slash.
    EXPECT_EQ(settings.url("/v1/models"), "http://127.0.0.1:8080/v1/models");
    // A path on the endpoint is kept in front of the request path.
    EXPECT_EQ((LanguageModelServerSettings{"http://localhost:11434/api", std::nullopt}.url("/v1/models")),
              "http://localhost:11434/api/v1/models");

    for (const char* valid : {"http://127.0.0.1:8080", "https://models.example/", "http://[::1]:1234"}) {
        EXPECT_TRUE(LanguageModelServerSettings::isValidEndpoint(valid)) << valid;
    }
    // Rejected: an empty string, no scheme, the file and ftp schemes, no host, a query or a
    // fragment; url() returns nothing for each of them.
    for (const char* invalid : {"", "127.0.0.1:8080", "file:///etc/passwd", "ftp://127.0.0.1/", "http://",
                                "http://127.0.0.1:8080/?q=1", "http://127.0.0.1:8080/#x"}) {
        EXPECT_FALSE(LanguageModelServerSettings::isValidEndpoint(invalid)) << invalid;
        EXPECT_EQ((LanguageModelServerSettings{invalid, std::nullopt}.url("/v1/models")), std::nullopt) << invalid;
    }
}

TEST(CurlHttpClient, RecognisesLoopbackHosts)
{
    // Loopback covers all of 127/8, localhost in any case, ::1 and the IPv4-mapped form of
    // 127.0.0.1.
    for (const char* loopback : {"http://127.0.0.1:8080", "http://127.1.2.3/", "http://localhost:11434",
                                 "http://LOCALHOST/", "http://[::1]:8080", "http://[::ffff:127.0.0.1]/"}) {
        EXPECT_TRUE(platform::CurlHttpClient::isLoopbackUrl(loopback)) << loopback;
    }
    // A host that only starts with "localhost", a neighbouring IPv6 address and unparsable text
    // are all treated as remote.
    for (const char* remote : {"http://128.0.0.1/", "http://192.168.1.2:8080", "http://example.com/",
                               "http://localhost.example.com/", "http://[::2]/", "not a url"}) {
        EXPECT_FALSE(platform::CurlHttpClient::isLoopbackUrl(remote)) << remote;
    }
}

} // namespace
} // namespace orvane::filler
