/*
 * Strips filler words from a dictated text in two passes, both using one freshly loaded
 * configuration. The `always` fillers are found with the word tokenizer and removed outright. The
 * `contextual` fillers are then looked for in that shortened text and sent to the contextual judge
 * under a time limit, and only those it marks true are removed. Any failure along the way returns
 * the text as it stood after the last pass that succeeded.
 */
#include "filler/HybridFillerRemover.h"

#include "async/Timeout.h"
#include "base/Unicode.h"
#include "filler/FillerRemovalError.h"
#include "filler/FillerRemovalTextProcessor.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orvane::filler {

namespace {

// The occurrences of the configuration's `mode` fillers in `text`, or nothing when the word
// tokenizer fails (MeCab without its dictionary, out of memory): without word bounds a filler
// cannot be told from part of a longer word, so none is taken out.
std::optional<std::vector<FillerOccurrence>> occurrencesIn(const std::string& text,
                                                           const FillerRemovalConfiguration& configuration,
                                                           FillerRemovalMode mode,
                                                           const platform::WordTokenizer& tokenizer)
{
    try {
        return FillerRemovalTextProcessor::findOccurrences(text, configuration.entries, mode, tokenizer);
    } catch (...) {
        // Distinct from an empty vector, which means the tokenizer ran and found no filler.
        return std::nullopt;
    }
}

} // namespace

HybridFillerRemover::HybridFillerRemover(std::shared_ptr<const FillerRemovalConfigurationProviding> configurationProvider,
                                         std::shared_ptr<ContextualFillerJudging> contextualJudge,
                                         std::shared_ptr<const platform::WordTokenizer> tokenizer,
                                         async::Duration judgmentTimeout)
    : configurationProvider_(std::move(configurationProvider)),
      contextualJudge_(std::move(contextualJudge)),
      tokenizer_(std::move(tokenizer)),
      judgmentTimeout_(judgmentTimeout)
{
    // Checked here so that remove can dereference all three without tests of its own.
    if (!configurationProvider_ || !contextualJudge_ || !tokenizer_)
        throw std::invalid_argument("HybridFillerRemover: missing collaborator");
}

async::Task<FillerRemovalResult> HybridFillerRemover::removeFillers(std::string text)
{
    // The static coroutine gets its own copies of the shared pointers and the timeout, so once
    // suspended its frame never reaches back through this object.
    return remove(configurationProvider_, contextualJudge_, tokenizer_, judgmentTimeout_, std::move(text));
}

async::Task<FillerRemovalResult> HybridFillerRemover::remove(
    std::shared_ptr<const FillerRemovalConfigurationProviding> provider, std::shared_ptr<ContextualFillerJudging> judge,
    std::shared_ptr<const platform::WordTokenizer> tokenizer, async::Duration judgmentTimeout, std::string text)
{
    const FillerRemovalConfiguration configuration = provider->loadConfiguration();
    // A disabled switch or ill-formed UTF-8 returns the text untouched, with both whitespace flags
    // false.
    if (!configuration.isEnabled || !base::isValidUtf8(text)) co_return FillerRemovalResult{std::move(text), false, false};

    const auto fillers = occurrencesIn(text, configuration, FillerRemovalMode::always, *tokenizer);
    if (!fillers) co_return FillerRemovalResult{std::move(text), false, false};
    FillerRemovalResult first = FillerRemovalTextProcessor::removeOccurrences(*fillers, text);

    // Searched in first.text, not in text, so the candidates' ids and positions match the text the
    // second removal works on; a tokenizer failure here only yields no candidates.
    std::vector<FillerOccurrence> candidates =
        occurrencesIn(first.text, configuration, FillerRemovalMode::contextual, *tokenizer)
            .value_or(std::vector<FillerOccurrence>{});
    std::erase_if(candidates, [](const FillerOccurrence& occurrence) { return occurrence.adjacentDuplicate; });
    // The judge's status is asked only when there is something to judge; an unavailable judge
    // keeps every contextual word.
    if (candidates.empty() || !judge->assistantStatus().isAvailable()) co_return first;

    std::vector<ContextualFillerRequest> requests;
    requests.reserve(candidates.size());
    for (const auto& candidate : candidates) requests.push_back({candidate.id, candidate.text, candidate.context});

    // A named task rather than a temporary in the co_await expression: g++ 12 destroys such
    // temporaries twice.
    auto judgment = async::withTimeout(
        judgmentTimeout, [judge, requests = std::move(requests)]() { return judge->judge(requests); },
        FillerRemovalError::timedOut);
    ContextualFillerJudgments judgments;
    try {
        // Whatever the judgment task throws ends in the catch below.
        judgments = co_await std::move(judgment);
    } catch (...) {
        // Late, failed or doubtful: every contextual word stays.
        co_return first;
    }

    // Keeps only the candidates the judge marked true; one whose id the answer lacks stays in the
    // text.
    std::erase_if(candidates, [&](const FillerOccurrence& candidate) {
        const auto verdict = judgments.find(candidate.id);
        return verdict == judgments.end() || !verdict->second;
    });
    FillerRemovalResult second = FillerRemovalTextProcessor::removeOccurrences(candidates, first.text);
    // Each flag is set when either pass trimmed that side: if the first pass trimmed a leading
    // space and the second trimmed nothing, the result still reports leading whitespace removed.
    second.leadingWhitespaceWasRemoved = second.leadingWhitespaceWasRemoved || first.leadingWhitespaceWasRemoved;
    second.trailingWhitespaceWasRemoved = second.trailingWhitespaceWasRemoved || first.trailingWhitespaceWasRemoved;
    co_return second;
}

} // namespace orvane::filler
