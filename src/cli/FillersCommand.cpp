// orvane fillers normalize | find | remove: the filler text algorithms for scripts and checks.
#include "async/BlockOn.h"
#include "async/RunLoop.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/StandardInput.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/ContextualFillerJudgeSettings.h"
#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "filler/HybridFillerRemover.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/llm/HttpLanguageModel.h"
#include "platform/llm/LanguageModelServerSettings.h"
#include "platform/mecab/MecabWordTokenizer.h"
#include "platform/posix/PlistUserDefaults.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

namespace orvane::cli {

namespace {

using filler::FillerEntry;
using filler::FillerRemovalConfiguration;
using filler::FillerRemovalMode;
using filler::FillerRemovalResult;
using filler::FillerRemovalTextProcessor;
using filler::UserDefaultsFillerRemovalConfigurationProvider;
using platform::HttpLanguageModel;
using platform::LanguageModelAvailability;
using platform::LanguageModelServerSettings;

// The longest --timeout-ms: an hour.
constexpr double maximumTimeoutMilliseconds = 3'600'000;

// Reads the stored settings afresh on each call; find and remove each call it once.
filler::FillerRemovalConfiguration storedConfiguration()
{
    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    return UserDefaultsFillerRemovalConfigurationProvider::load(defaults);
}

// The configuration the remover reads: fixed for the one text of this run.
class FixedConfigurationProvider final : public filler::FillerRemovalConfigurationProviding {
public:
    explicit FixedConfigurationProvider(FillerRemovalConfiguration configuration)
        : configuration_(std::move(configuration))
    {
    }
    // Returns a copy each time, so every load during the run sees the same entries and switches.
    [[nodiscard]] FillerRemovalConfiguration loadConfiguration() const override { return configuration_; }

private:
    FillerRemovalConfiguration configuration_;
};

// Who judges the contextual candidates, by --judge and --always-only (which asks nobody), else by
// the stored choice: the built-in judge, nobody, or a language-model server with these settings
// (the stored ones; --judge server:URL replaces the address, the model stays the stored one).
struct JudgeChoice {
    // The none kind carries empty server settings, so a model made from them has no address.
    enum class Kind { builtin, none, server } kind;
    LanguageModelServerSettings server;
};

// The --always-only flag is checked before --judge is validated, so "--always-only --judge foo"
// gives none without an error. Then "none" and "builtin" are matched exactly.
JudgeChoice judgeChoice(const std::optional<std::string>& judge, bool alwaysOnly)
{
    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    if (alwaysOnly || judge == "none") return {JudgeChoice::Kind::none, {}};
    if (judge == "builtin") return {JudgeChoice::Kind::builtin, {}};
    // Without --judge, a stored built-in choice gives builtin and any other stored choice gives
    // the stored server settings, which may hold no address.
    if (!judge) {
        if (filler::ContextualFillerJudgeSettings::loadJudge(defaults) == filler::ContextualFillerJudgeKind::builtin)
            return {JudgeChoice::Kind::builtin, {}};
        return {JudgeChoice::Kind::server, LanguageModelServerSettings::load(defaults)};
    }
    constexpr std::string_view serverPrefix = "server:";
    if (!judge->starts_with(serverPrefix))
        throw UsageError("--judge is builtin, none or server:URL, not \"" + *judge + "\"");
    const std::string endpoint = judge->substr(serverPrefix.size());
    if (!LanguageModelServerSettings::isValidEndpoint(endpoint)) {
        throw UsageError("--judge server:URL needs an http or https address without query or fragment, not \"" +
                         endpoint + "\"");
    }
    // Only the address is replaced; the model and the other stored server settings are kept.
    LanguageModelServerSettings server = LanguageModelServerSettings::load(defaults);
    server.endpoint = endpoint;
    return {JudgeChoice::Kind::server, std::move(server)};
}

std::chrono::milliseconds judgmentTimeout(Arguments& arguments)
{
    const auto value = arguments.numberOption("timeout-ms");
    // An absent --timeout-ms gives the remover's default limit.
    if (!value) return filler::HybridFillerRemover::defaultJudgmentTimeout;
    // Accepts only whole numbers from 0 to 3600000: 1500 passes, while 1500.5, -1 and 3600001 are
    // usage errors.
    if (*value < 0 || *value > maximumTimeoutMilliseconds || std::trunc(*value) != *value)
        throw UsageError("--timeout-ms is a whole number of milliseconds up to 3600000");
    return std::chrono::milliseconds(static_cast<long long>(*value));
}

// Asks the server once (so that the judge's status is known), then removes the fillers.
async::Task<FillerRemovalResult> removeFillers(std::shared_ptr<HttpLanguageModel> model,
                                               std::shared_ptr<filler::HybridFillerRemover> remover,
                                               std::optional<std::string> endpoint, std::string text)
{
    // An endpoint is passed only when removal is enabled and the choice has an address; a server
    // that is not ready only prints a warning and removal still runs.
    if (endpoint) {
        const LanguageModelAvailability availability = co_await model->probeAvailability();
        if (availability != LanguageModelAvailability::available) {
            std::cerr << "orvane fillers: the language model at " << *endpoint
                      << " is not ready; contextual fillers stay\n";
        }
    }
    // The removal task is made before it is awaited and moved into the co_await, so its result is
    // handed back without a copy.
    auto removal = remover->removeFillers(std::move(text));
    co_return co_await std::move(removal);
}

// The list of --entries FILE (the stored JSON form), if given. Unlike the stored value, a file
// that cannot be read or decoded is an error and not replaced by the built-in list.
std::optional<std::vector<FillerEntry>> entriesFile(Arguments& arguments)
{
    const auto file = arguments.option("entries");
    // Without --entries the caller keeps the stored list.
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in.is_open()) throw UsageError("cannot open " + *file);
    std::string json;
    try {
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& e) {
        // libstdc++ reports a read error (a folder, an I/O error) by throwing from the buffer.
        throw UsageError("cannot read " + *file + ": " + e.what());
    }
    // A stream error that sets the bad bit without throwing is caught here instead of reaching the
    // decoder as truncated text.
    if (in.bad()) throw UsageError("cannot read " + *file);
    auto decoded = filler::decodeFillerEntries(json);
    // A file that is read but does not decode as a filler list is a usage error that quotes the
    // expected form.
    if (!decoded) throw UsageError(*file + " is not a filler list ([{\"id\":…,\"text\":…,\"mode\":…}, …])");
    return decoded;
}

int normalize(Arguments& arguments)
{
    arguments.finish();
    // Only prints the normalized stdin; it reads no settings and makes no tokenizer.
    std::cout << FillerRemovalTextProcessor::normalizedText(readStandardInputText());
    return exitSuccess;
}

int find(Arguments& arguments)
{
    const std::string modeName = arguments.requiredOption("mode");
    const auto mode = filler::fillerRemovalModeFromRawValue(modeName);
    // Any mode name other than the two accepted ones is a usage error that quotes it.
    if (!mode) throw UsageError("--mode is always or contextual, not \"" + modeName + "\"");
    auto file = entriesFile(arguments);
    arguments.finish();
    // A given --entries list replaces the stored entries in full; the two are not merged.
    const auto list = file ? std::move(*file) : storedConfiguration().entries;
    const std::string text = readStandardInputText();

    const platform::MecabWordTokenizer tokenizer;
    nlohmann::ordered_json found = nlohmann::ordered_json::array();
    // Each occurrence becomes one object, with its range printed as a [lower, upper] pair and its
    // entry's identifier as a UUID string.
    for (const auto& occurrence : FillerRemovalTextProcessor::findOccurrences(text, list, *mode, tokenizer)) {
        found.push_back({{"id", occurrence.id},
                         {"entryID", occurrence.entryID.uuidString()},
                         {"text", occurrence.text},
                         {"range", {occurrence.range.lower, occurrence.range.upper}},
                         {"context", occurrence.context},
                         {"adjacentDuplicate", occurrence.adjacentDuplicate}});
    }
    // No occurrences still prints an empty JSON array, so a script always gets one line to parse.
    std::cout << found.dump() << '\n';
    return exitSuccess;
}

int remove(Arguments& arguments)
{
    auto file = entriesFile(arguments);
    const bool alwaysOnly = arguments.flag("always-only");
    const auto judgeOption = arguments.option("judge");
    // The timeout and the other options are read before finish(), and the judge is resolved after
    // it.
    const auto timeout = judgmentTimeout(arguments);
    arguments.finish();
    const JudgeChoice choice = judgeChoice(judgeOption, alwaysOnly);
    auto configuration = storedConfiguration();
    // Only the entries come from the file; the enabled switch and the other stored settings stay
    // as stored.
    if (file) configuration.entries = std::move(*file);
    const std::string text = readStandardInputText();

    async::RunLoop loop;
    const platform::CurlHttpClient client;
    // The lambda holds its own copy of the chosen settings, so the model sees the same server for
    // the whole run.
    const auto model = std::make_shared<HttpLanguageModel>([server = choice.server] { return server; }, client, loop);
    const auto tokenizer = std::make_shared<const platform::MecabWordTokenizer>();
    std::shared_ptr<filler::ContextualFillerJudging> judge;
    // Only the builtin kind gets the rule-based judge; none and server both go to the model-backed
    // judge, which asks nobody when the settings hold no address.
    if (choice.kind == JudgeChoice::Kind::builtin) {
        judge = std::make_shared<filler::BuiltinContextualFillerJudge>(tokenizer);
    } else {
        // Without a server the model is not enabled, so nobody is asked.
        judge = std::make_shared<filler::FoundationModelContextualFillerJudge>(model);
    }
    const auto remover = std::make_shared<filler::HybridFillerRemover>(
        std::make_shared<FixedConfigurationProvider>(configuration), judge, tokenizer, timeout);
    // Disabled removal passes no endpoint, so the server is not probed and no warning is printed.
    const auto endpoint = configuration.isEnabled ? choice.server.endpoint : std::nullopt;
    const FillerRemovalResult result = async::blockOn(loop, removeFillers(model, remover, endpoint, text));
    // A judgement given up at the time limit may still be winding down: end its transfer, then
    // let its task finish before the loop goes away.
    client.shutdown();
    loop.post([&loop] { loop.stop(); });
    loop.run();

    // ordered_json keeps the keys in this order in the printed line.
    const nlohmann::ordered_json output{{"text", result.text},
                                        {"leadingWhitespaceWasRemoved", result.leadingWhitespaceWasRemoved},
                                        {"trailingWhitespaceWasRemoved", result.trailingWhitespaceWasRemoved}};
    std::cout << output.dump() << '\n';
    return exitSuccess;
}

int run(std::span<const std::string> args)
{
    // The first argument names the subcommand and the rest goes to the option parser.
    if (args.empty()) throw UsageError("normalize, find or remove?");
    // always-only is the only name listed as a flag for all three subcommands.
    Arguments arguments(args.subspan(1), {"always-only"});
    if (args[0] == "normalize") return normalize(arguments);
    if (args[0] == "find") return find(arguments);
    if (args[0] == "remove") return remove(arguments);
    throw UsageError("unknown subcommand \"" + args[0] + "\": normalize, find or remove");
}

} // namespace

// The extern declaration gives the const object below external linkage, which a const at namespace
// scope otherwise lacks, so other files can name it.
extern const Command fillersCommand;
const Command fillersCommand{
    "fillers",
    "orvane fillers normalize                      normalized text of stdin, for matching\n"
    "orvane fillers find --mode always|contextual [--entries FILE]\n"
    "                                              filler occurrences in stdin, as JSON\n"
    "orvane fillers remove [--entries FILE] [--always-only] [--judge builtin|none|server:URL] [--timeout-ms N]\n"
    "                                              stdin without its fillers, as JSON; contextual\n"
    "                                              fillers go where the judge (the configured one,\n"
    "                                              or --judge: the built-in rules, nobody, or a\n"
    "                                              language-model server) says so within N ms (1000)",
    run,
};

} // namespace orvane::cli
