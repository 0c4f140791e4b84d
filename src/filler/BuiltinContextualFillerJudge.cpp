#include "filler/BuiltinContextualFillerJudge.h"

#include "base/GraphemeBreaker.h"
#include "filler/FillerCharacterClasses.h"
#include "filler/FillerRemovalTextProcessor.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::filler {

namespace {

using platform::PartOfSpeech;
using platform::WordToken;

constexpr std::string_view openingTag = "<target>";
constexpr std::string_view closingTag = "</target>";

// A candidate in its context, as the rules see it.
struct Surroundings {
    // The word just before the candidate and the one just after it, if any.
    const WordToken* previous = nullptr;
    const WordToken* next = nullptr;
    // A comma or white space comes right after the candidate.
    bool pauseAfter = false;
    // The candidate stands at the end of a sentence or of the text.
    bool endsSentence = false;
    // White space or a comma separates the candidate from the word before it.
    bool pauseBefore = false;
};

// The context without its tags and where the candidate stands in it, in characters; nullopt when
// the tags do not enclose the request's text.
struct UntaggedContext {
    std::string text;
    platform::CharacterRange candidate;
};

std::optional<UntaggedContext> untagged(const ContextualFillerRequest& request)
{
    const std::string tagged = std::string(openingTag) + request.text + std::string(closingTag);
    const std::size_t at = request.context.find(tagged);
    if (request.text.empty() || at == std::string::npos) return std::nullopt;
    const std::string_view before = std::string_view(request.context).substr(0, at);
    const std::string_view after = std::string_view(request.context).substr(at + tagged.size());
    const std::size_t lower = base::graphemeCount(before);
    return UntaggedContext{std::string(before) + request.text + std::string(after),
                           {lower, lower + base::graphemeCount(request.text)}};
}

std::optional<Surroundings> surroundings(const UntaggedContext& context, const std::vector<WordToken>& words)
{
    const auto [lower, upper] = context.candidate;
    Surroundings found;
    for (const WordToken& word : words) {
        const bool overlaps = word.range.lower < upper && lower < word.range.upper;
        // The analysis of the context cut the candidate differently than that of the whole text:
        // nothing can be said.
        if (overlaps && (word.range.lower < lower || upper < word.range.upper)) return std::nullopt;
        if (word.range.upper <= lower) found.previous = &word;
        if (word.range.lower >= upper && !found.next) found.next = &word;
    }

    const auto characterAt = [&](std::size_t index) { return base::graphemeAt(context.text, index); };
    const auto after = characterAt(upper);
    found.pauseAfter = after && (isComma(*after) || isWhitespaceCharacter(*after));
    found.endsSentence = !after || isSentenceEnd(*after);
    if (lower > 0) {
        const auto before = characterAt(lower - 1);
        found.pauseBefore = before && (isComma(*before) || isWhitespaceCharacter(*before));
    }
    return found;
}

bool isPartOfSpeech(const WordToken* word, std::initializer_list<PartOfSpeech> classes)
{
    return word && std::find(classes.begin(), classes.end(), word->partOfSpeech) != classes.end();
}

// その and あの: before a pause, or before the copula that stalls a sentence («あのですね»), they
// point at nothing.
bool isDemonstrativeFiller(const Surroundings& around)
{
    if (around.endsSentence) return false;
    if (around.pauseAfter) return true;
    return isPartOfSpeech(around.next, {PartOfSpeech::auxiliaryVerb}) && around.next->baseForm == "です";
}

// まあ: before a pause it lets the speaker in; leaning on a predicate it concedes something.
bool isMaaFiller(const Surroundings& around)
{
    return around.pauseAfter && !around.endsSentence;
}

// なんか: before a pause it hesitates, except right after the word it belittles («私なんか、»,
// «本とかなんか、»).
bool isNankaFiller(const Surroundings& around)
{
    if (!around.pauseAfter || around.endsSentence) return false;
    if (around.pauseBefore || !around.previous) return true;
    const bool belittles =
        isPartOfSpeech(around.previous, {PartOfSpeech::noun, PartOfSpeech::pronoun, PartOfSpeech::numeral,
                                         PartOfSpeech::suffix, PartOfSpeech::unknown}) ||
        (isPartOfSpeech(around.previous, {PartOfSpeech::particle}) && around.previous->baseForm == "とか");
    return !belittles;
}

} // namespace

BuiltinContextualFillerJudge::BuiltinContextualFillerJudge(std::shared_ptr<const platform::WordTokenizer> tokenizer)
    : tokenizer_(std::move(tokenizer))
{
    if (!tokenizer_) throw std::invalid_argument("BuiltinContextualFillerJudge: no word tokenizer");
}

FillerAssistantStatus BuiltinContextualFillerJudge::assistantStatus() const
{
    return FillerAssistantStatus::available();
}

async::Task<ContextualFillerJudgments> BuiltinContextualFillerJudge::judge(std::vector<ContextualFillerRequest> requests)
{
    return judgeAll(tokenizer_, std::move(requests));
}

async::Task<ContextualFillerJudgments> BuiltinContextualFillerJudge::judgeAll(
    std::shared_ptr<const platform::WordTokenizer> tokenizer, std::vector<ContextualFillerRequest> requests)
{
    ContextualFillerJudgments judgments;
    for (const auto& request : requests) judgments.insert_or_assign(request.id, isFiller(request, *tokenizer));
    co_return judgments;
}

bool BuiltinContextualFillerJudge::isFiller(const ContextualFillerRequest& request,
                                            const platform::WordTokenizer& tokenizer)
{
    const std::string word = FillerRemovalTextProcessor::normalizedText(request.text);
    const bool demonstrative = word == "その" || word == "あの";
    if (!demonstrative && word != "まあ" && word != "なんか") return false;

    const auto context = untagged(request);
    if (!context) return false;
    const std::vector<WordToken> words = tokenizer.analyze(context->text);
    const auto around = surroundings(*context, words);
    if (!around) return false;
    if (demonstrative) return isDemonstrativeFiller(*around);
    if (word == "まあ") return isMaaFiller(*around);
    return isNankaFiller(*around);
}

} // namespace orvane::filler
