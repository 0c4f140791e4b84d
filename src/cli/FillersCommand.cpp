// orvane fillers normalize | find | remove: the filler text algorithms for scripts and checks.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "platform/Unicode.h"
#include "platform/linux/MecabWordTokenizer.h"
#include "platform/linux/PlistUserDefaults.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace orvane::cli {

namespace {

using filler::FillerEntry;
using filler::FillerRemovalMode;
using filler::FillerRemovalTextProcessor;
using filler::UserDefaultsFillerRemovalConfigurationProvider;

// The whole of stdin, exactly as given.
std::string readInput()
{
    // stdio rather than std::cin, whose buffer turns a read error into a quiet end of input.
    std::string input;
    char chunk[1 << 16];
    while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, stdin)) input.append(chunk, read);
    if (std::ferror(stdin)) throw UsageError(std::string("cannot read the input: ") + std::strerror(errno));
    if (!platform::isValidUtf8(input)) throw UsageError("the input is not valid UTF-8");
    return input;
}

filler::FillerRemovalConfiguration storedConfiguration()
{
    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    return UserDefaultsFillerRemovalConfigurationProvider::load(defaults);
}

// The list of --entries FILE (the stored JSON form), if given. Unlike the stored value, a file
// that cannot be read or decoded is an error and not replaced by the built-in list.
std::optional<std::vector<FillerEntry>> entriesFile(Arguments& arguments)
{
    const auto file = arguments.option("entries");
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
    if (in.bad()) throw UsageError("cannot read " + *file);
    auto decoded = filler::decodeFillerEntries(json);
    if (!decoded) throw UsageError(*file + " is not a filler list ([{\"id\":…,\"text\":…,\"mode\":…}, …])");
    return decoded;
}

int normalize(Arguments& arguments)
{
    arguments.finish();
    std::cout << FillerRemovalTextProcessor::normalizedText(readInput());
    return exitSuccess;
}

int find(Arguments& arguments)
{
    const std::string modeName = arguments.requiredOption("mode");
    const auto mode = filler::fillerRemovalModeFromRawValue(modeName);
    if (!mode) throw UsageError("--mode is always or contextual, not \"" + modeName + "\"");
    auto file = entriesFile(arguments);
    arguments.finish();
    const auto list = file ? std::move(*file) : storedConfiguration().entries;
    const std::string text = readInput();

    const platform::MecabWordTokenizer tokenizer;
    nlohmann::ordered_json found = nlohmann::ordered_json::array();
    for (const auto& occurrence : FillerRemovalTextProcessor::findOccurrences(text, list, *mode, tokenizer)) {
        found.push_back({{"id", occurrence.id},
                         {"entryID", occurrence.entryID.uuidString()},
                         {"text", occurrence.text},
                         {"range", {occurrence.range.lower, occurrence.range.upper}},
                         {"context", occurrence.context},
                         {"adjacentDuplicate", occurrence.adjacentDuplicate}});
    }
    std::cout << found.dump() << '\n';
    return exitSuccess;
}

int remove(Arguments& arguments)
{
    auto file = entriesFile(arguments);
    // Only the `always` pass exists so far; the flag already selects it explicitly.
    arguments.flag("always-only");
    arguments.finish();
    auto configuration = storedConfiguration();
    const auto list = file ? std::move(*file) : std::move(configuration.entries);
    const std::string text = readInput();

    filler::FillerRemovalResult result{text, false, false};
    if (configuration.isEnabled) {
        const platform::MecabWordTokenizer tokenizer;
        const auto occurrences = FillerRemovalTextProcessor::findOccurrences(text, list, FillerRemovalMode::always, tokenizer);
        result = FillerRemovalTextProcessor::removeOccurrences(occurrences, text);
    }
    const nlohmann::ordered_json output{{"text", result.text},
                                        {"leadingWhitespaceWasRemoved", result.leadingWhitespaceWasRemoved},
                                        {"trailingWhitespaceWasRemoved", result.trailingWhitespaceWasRemoved}};
    std::cout << output.dump() << '\n';
    return exitSuccess;
}

int run(std::span<const std::string> args)
{
    if (args.empty()) throw UsageError("normalize, find or remove?");
    Arguments arguments(args.subspan(1), {"always-only"});
    if (args[0] == "normalize") return normalize(arguments);
    if (args[0] == "find") return find(arguments);
    if (args[0] == "remove") return remove(arguments);
    throw UsageError("unknown subcommand \"" + args[0] + "\": normalize, find or remove");
}

} // namespace

extern const Command fillersCommand;
const Command fillersCommand{
    "fillers",
    "orvane fillers normalize                      normalized text of stdin, for matching\n"
    "orvane fillers find --mode always|contextual [--entries FILE]\n"
    "                                              filler occurrences in stdin, as JSON\n"
    "orvane fillers remove [--entries FILE] [--always-only]\n"
    "                                              stdin without its fillers, as JSON",
    run,
};

} // namespace orvane::cli
