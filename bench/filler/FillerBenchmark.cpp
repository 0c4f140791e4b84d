// The `always` pass of filler removal on a dictation of 200 characters with the built-in list,
// next to MeCab's tokenization of the same text, which the pass includes. The goal: our own
// work (the pass without tokenizing) costs no more than the tokenizer.
//
// Then the built-in contextual judge on the candidates of the same dictation: each candidate's
// context is analysed once more, so the judgement costs a few tokenizations of 80 characters.
// The goal: at most 5 ms for the whole judgement.
#include "base/GraphemeBreaker.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "platform/mecab/MecabWordTokenizer.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

const std::string transcript =
    "えーと、今日の会議についてですが、あのー、まず最初に先週の売り上げの報告をしたいと思います。"
    "えー、全体としては前年比で十パーセントほど伸びていまして、うーん、特に新しい製品の販売が好調でした。"
    "まあ、その、細かい数字は後で資料を送りますので、ちょっと確認してください。"
    "えっと、それから来月のイベントですが、んー、場所がまだ決まっていません。"
    "なんか良い案があれば、あー、皆さん教えてください。よろしくね。";

const platform::MecabWordTokenizer& mecab()
{
    static const platform::MecabWordTokenizer tokenizer;
    return tokenizer;
}

// Hands out the tokens MeCab found once, so that a run measures the pass alone.
class RecordedTokens final : public platform::WordTokenizer {
public:
    explicit RecordedTokens(std::vector<platform::WordToken> tokens) : tokens_(std::move(tokens)) {}
    std::vector<platform::WordToken> analyze(std::string_view) const override { return tokens_; }

private:
    std::vector<platform::WordToken> tokens_;
};

void alwaysPass(benchmark::State& state, const platform::WordTokenizer& tokenizer)
{
    if (base::graphemeCount(transcript) != 200) state.SkipWithError("the transcript is not 200 characters long");
    const auto& entries = filler::FillerRemovalDefaults::entries();
    for (auto _ : state) {
        const auto occurrences = filler::FillerRemovalTextProcessor::findOccurrences(
            transcript, entries, filler::FillerRemovalMode::always, tokenizer);
        benchmark::DoNotOptimize(filler::FillerRemovalTextProcessor::removeOccurrences(occurrences, transcript));
    }
}

void AlwaysPass(benchmark::State& state)
{
    alwaysPass(state, mecab());
}
BENCHMARK(AlwaysPass)->Unit(benchmark::kMicrosecond);

void AlwaysPassWithoutTokenizing(benchmark::State& state)
{
    alwaysPass(state, RecordedTokens(mecab().analyze(transcript)));
}
BENCHMARK(AlwaysPassWithoutTokenizing)->Unit(benchmark::kMicrosecond);

void MecabTokenization(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(mecab().wordTokens(transcript));
}
BENCHMARK(MecabTokenization)->Unit(benchmark::kMicrosecond);

// The contextual candidates of the transcript without its `always` fillers, as the remover asks
// about them.
std::vector<filler::ContextualFillerRequest> contextualRequests()
{
    const auto& entries = filler::FillerRemovalDefaults::entries();
    const std::string withoutAlways = filler::FillerRemovalTextProcessor::removeOccurrences(
        filler::FillerRemovalTextProcessor::findOccurrences(transcript, entries, filler::FillerRemovalMode::always,
                                                            mecab()),
        transcript).text;
    std::vector<filler::ContextualFillerRequest> requests;
    for (const auto& occurrence : filler::FillerRemovalTextProcessor::findOccurrences(
             withoutAlways, entries, filler::FillerRemovalMode::contextual, mecab())) {
        if (!occurrence.adjacentDuplicate) requests.push_back({occurrence.id, occurrence.text, occurrence.context});
    }
    return requests;
}

void BuiltinJudgement(benchmark::State& state)
{
    const auto requests = contextualRequests();
    for (auto _ : state) {
        for (const auto& request : requests)
            benchmark::DoNotOptimize(filler::BuiltinContextualFillerJudge::isFiller(request, mecab()));
    }
    state.counters["candidates"] = static_cast<double>(requests.size());
}
BENCHMARK(BuiltinJudgement)->Unit(benchmark::kMicrosecond);

} // namespace
