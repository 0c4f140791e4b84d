/*
 * Checks which contextual filler judge the stored settings select, and that the configured judge
 * follows the setting at each call. A table test stores a judge choice and a server address in an
 * in-memory store and reads back the chosen kind. A second test wires two scripted judges to a
 * shared store and changes the stored choice between calls.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "filler/ConfiguredContextualFillerJudge.h"
#include "filler/ContextualFillerJudgeSettings.h"
#include "platform/llm/LanguageModelServerSettings.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "ScriptedContextualFillerJudge.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace orvane::filler {
namespace {

using enum ContextualFillerJudgeKind;

// A compile-time check that both settings read the same endpoint and model keys, so an address
// saved for the language-model server is the one that decides the judge when no choice is stored.
static_assert(ContextualFillerJudgeSettings::endpointKey == platform::LanguageModelServerSettings::endpointKey &&
                  ContextualFillerJudgeSettings::modelKey == platform::LanguageModelServerSettings::modelKey,
              "the settings and the language-model adapter read the same keys");

TEST(ContextualFillerJudgeSettings, TheBuiltInJudgeUnlessTheServerWasChosen)
{
    struct Case {
        std::optional<base::PropertyValue> judge;
        std::optional<std::string> endpoint;
        ContextualFillerJudgeKind expected;
    };
    // Only the exact string languageModel, or no choice at all with a non-empty address, picks the
    // server. Any other stored value, including a differently cased string, an unknown word or a
    // boolean, falls back to builtin even with an address set.
    const Case cases[] = {
        {std::nullopt, std::nullopt, builtin},
        {std::nullopt, "", builtin},
        // Chosen before there was a built-in judge: the server stays.
        {std::nullopt, "http://127.0.0.1:8080", languageModel},
        {"languageModel", std::nullopt, languageModel},
        {"builtin", "http://127.0.0.1:8080", builtin},
        {"LanguageModel", "http://127.0.0.1:8080", builtin},
        {"server", std::nullopt, builtin},
        {true, "http://127.0.0.1:8080", builtin},
    };
    for (const auto& c : cases) {
        platform::InMemoryUserDefaults defaults;
        if (c.judge) defaults.set(ContextualFillerJudgeSettings::judgeKey, *c.judge);
        if (c.endpoint) defaults.set(ContextualFillerJudgeSettings::endpointKey, *c.endpoint);
        EXPECT_EQ(ContextualFillerJudgeSettings::loadJudge(defaults), c.expected)
            << c.endpoint.value_or("(no address)") << " " << c.judge.has_value();
    }
}

TEST(ConfiguredContextualFillerJudge, AsksTheJudgeStoredAtEachCall)
{
    const auto defaults = std::make_shared<platform::InMemoryUserDefaults>();
    const auto builtIn = std::make_shared<testing::ScriptedContextualFillerJudge>();
    const auto server = std::make_shared<testing::ScriptedContextualFillerJudge>();
    const ContextualFillerJudgments builtInVerdicts{{1, true}};
    const ContextualFillerJudgments serverVerdicts{{1, false}};
    builtIn->outcome = builtInVerdicts;
    server->outcome = serverVerdicts;
    server->status = FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::noModelLoaded);
    // The store is shared, so saving the choice after construction changes which judge answers and
    // whose status is reported.
    ConfiguredContextualFillerJudge judge(defaults, builtIn, server);

    const auto ask = [&] {
        async::ManualExecutor executor;
        auto handle = async::spawn(executor, judge.judge({{1, "その", "<target>その</target>、明日"}}));
        executor.runUntilIdle();
        return handle.get();
    };
    EXPECT_EQ(judge.assistantStatus(), FillerAssistantStatus::available());
    EXPECT_EQ(ask(), builtInVerdicts);

    ContextualFillerJudgeSettings::saveJudge(languageModel, *defaults);
    EXPECT_EQ(judge.assistantStatus(), server->status);
    EXPECT_EQ(ask(), serverVerdicts);
    // Each scripted judge was asked exactly once, so each call goes only to the judge chosen at
    // that moment.
    EXPECT_EQ(builtIn->log->calls.size(), 1u);
    EXPECT_EQ(server->log->calls.size(), 1u);
}

} // namespace
} // namespace orvane::filler
