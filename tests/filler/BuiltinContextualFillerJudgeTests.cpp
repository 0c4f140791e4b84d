/*
 * Checks the built-in contextual filler judge, which decides for each contextual occurrence of a
 * built-in filler word whether it is a hesitation (true) or carries meaning (false). Helpers
 * rebuild the candidate list for a text: drop the always-removed fillers, find the contextual
 * occurrences, and skip adjacent duplicates. They then run the judge's coroutine to completion on
 * a manual executor. Fixed cases pin single verdicts, and a throwing tokenizer shows how failures
 * surface. Two labelled transcript files measure precision and recall against hand-marked words.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "FillerPrinters.h"
#include "platform/mecab/MecabWordTokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using Judge = BuiltinContextualFillerJudge;

// One tokenizer serves every test in the process: the function-local static is built on the first
// call, so its dictionary loads once, and every call returns a copy of the same pointer.
std::shared_ptr<const platform::WordTokenizer> mecab()
{
    static const auto shared = std::make_shared<const platform::MecabWordTokenizer>();
    return shared;
}

// Runs the judge's asynchronous call to its end on a private manual executor; a handle still
// pending after runUntilIdle fails the test, and get() rethrows any exception the judgment raised.
ContextualFillerJudgments judgeNow(ContextualFillerJudging& judge, std::vector<ContextualFillerRequest> requests)
{
    async::ManualExecutor executor;
    auto handle = async::spawn(executor, judge.judge(std::move(requests)));
    executor.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    return handle.get();
}

// The candidates the remover would put to the judge for `text`: the contextual occurrences of the
// built-in list in the text without its `always` fillers, less those repeated back to back.
std::vector<ContextualFillerRequest> candidatesIn(const std::string& text)
{
    // The always fillers are removed first, so the contextual search, and the context each
    // occurrence carries, see the text as it stands after that removal.
    const auto& entries = FillerRemovalDefaults::entries();
    const auto& tokenizer = *mecab();
    const std::string withoutAlways = FillerRemovalTextProcessor::removeOccurrences(
        FillerRemovalTextProcessor::findOccurrences(text, entries, FillerRemovalMode::always, tokenizer), text).text;
    std::vector<ContextualFillerRequest> requests;
    for (const auto& occurrence :
         FillerRemovalTextProcessor::findOccurrences(withoutAlways, entries, FillerRemovalMode::contextual, tokenizer)) {
        // An occurrence flagged as an adjacent duplicate is left out, so the request list, and the
        // verdicts built from it, hold only the other occurrences.
        if (!occurrence.adjacentDuplicate) requests.push_back({occurrence.id, occurrence.text, occurrence.context});
    }
    return requests;
}

// The verdicts on the candidates of `text`, in text order.
std::vector<bool> verdictsOn(const std::string& text)
{
    // A fresh judge per text; at() throws if the judge left out a requested id, so a missing
    // verdict fails the test instead of reading as false.
    Judge judge(mecab());
    const auto requests = candidatesIn(text);
    const auto judgments = judgeNow(judge, requests);
    std::vector<bool> verdicts;
    for (const auto& request : requests) verdicts.push_back(judgments.at(request.id));
    return verdicts;
}

// Each case lists one verdict per candidate in text order. The same word flips with its
// surroundings: その before 、 is a filler but その本は is not, and なんか opening a sentence is a filler
// while 私なんか is not.
TEST(BuiltinContextualFillerJudge, TellsHesitationsFromWordsThatMeanSomething)
{
    struct Case {
        std::string text;
        std::vector<bool> verdicts;
    };
    // The three-candidate case shows that verdicts keep text order: the leading あの is judged a
    // filler, while その in その件 and なんか before 雨みたい are not.
    const Case cases[] = {
        {"その、明日の会議ですが", {true}},
        {"その本は", {false}},
        {"あのですね", {true}},
        {"あの人が", {false}},
        {"なんかが起きた", {false}},
        {"まあ、そうですね", {true}},
        {"ちょっと待って", {false}},
        {"なんか変ですね", {false}},
        {"なんか、今日は眠いです", {true}},
        {"私なんか、まだまだです", {false}},
        {"まあいいでしょう", {false}},
        {"あの、その件ですが、なんか雨みたい", {true, false, false}},
        {"それは、その。", {false}},
    };
    for (const auto& c : cases) EXPECT_EQ(verdictsOn(c.text), c.verdicts) << c.text;
}

// Requests built by hand: 1 is a word outside the built-in list and comes back false, 2 is written
// in katakana and still comes back true, and 3 has no <target> tags in its context and comes back
// false.
TEST(BuiltinContextualFillerJudge, TakesAWordItHasNoRuleForForContent)
{
    Judge judge(mecab());
    const auto judgments = judgeNow(judge, {{1, "ほら", "<target>ほら</target>、あれですよ"},
                                            {2, "アノ", "<target>アノ</target>、すみません"},
                                            {3, "その", "その、と言ったきり"}});
    EXPECT_EQ(judgments, (ContextualFillerJudgments{{1, false}, {2, true}, {3, false}}));
}

// Status does not depend on the tokenizer: one that throws on every call still leaves the judge
// available. Its exception reaches the caller through the handle. An empty request list returns an
// empty result without throwing, so no tokenizer call is made for it.
TEST(BuiltinContextualFillerJudge, IsAlwaysAvailableAndFailsOnlyWithItsTokenizer)
{
    class BrokenTokenizer final : public platform::WordTokenizer {
    public:
        std::vector<platform::WordToken> analyze(std::string_view) const override
        {
            throw std::runtime_error("no dictionary");
        }
    };
    Judge judge(std::make_shared<const BrokenTokenizer>());
    EXPECT_EQ(judge.assistantStatus(), FillerAssistantStatus::available());

    // Driven by hand so the handle can be asserted done before get() is expected to rethrow the
    // tokenizer's runtime_error.
    async::ManualExecutor executor;
    auto handle = async::spawn(executor, judge.judge({{1, "その", "<target>その</target>、明日"}}));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.get(), std::runtime_error);
    EXPECT_EQ(judgeNow(judge, {}), ContextualFillerJudgments{});
}

// --- The labelled transcripts (tests/filler/data) ---------------------------------------------

struct Label {
    std::string word;
    bool isFiller;
};

// One non-comment line of a data file: line is its 1-based number in the file, used in failure
// messages, and text is the line with the brackets stripped.
struct LabelledTranscript {
    int line;
    std::string text;
    std::vector<Label> labels;
};

// The transcripts of `file`: [word] marks a filler, {word} content (see data/README.md).
std::vector<LabelledTranscript> labelledTranscripts(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<LabelledTranscript> transcripts;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank lines and lines starting with # are skipped, but still counted, so reported
        // numbers match the file.
        if (line.empty() || line.front() == '#') continue;
        LabelledTranscript transcript{number, {}, {}};
        // Scans byte by byte; multibyte UTF-8 characters pass through unchanged, since none of
        // their bytes can equal '[' or '{'.
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c != '[' && c != '{') {
                transcript.text += c;
                continue;
            }
            // The closing mark must match the opening one, and a missing closing mark throws with
            // file:line. Example: あ[その]、{なんか} gives the text あその、なんか and the labels (その, true) and
            // (なんか, false).
            const std::size_t end = line.find(c == '[' ? ']' : '}', i);
            if (end == std::string::npos) throw std::runtime_error(file.string() + ":" + std::to_string(number));
            const std::string word = line.substr(i + 1, end - i - 1);
            transcript.text += word;
            transcript.labels.push_back({word, c == '['});
            // Jumps to the closing mark; the loop's ++i then moves past it.
            i = end;
        }
        transcripts.push_back(std::move(transcript));
    }
    return transcripts;
}

// Parameterised over data file names resolved under the build-defined ORVANE_FILLER_DATA_DIR; each
// call reads and parses the file again.
class LabelledTranscripts : public ::testing::TestWithParam<const char*> {
protected:
    [[nodiscard]] std::vector<LabelledTranscript> transcripts() const
    {
        return labelledTranscripts(std::filesystem::path(ORVANE_FILLER_DATA_DIR) / GetParam());
    }
};

// The labels must name exactly the candidates, in the same order and count, so the precision test
// can pair labels with verdicts by position.
TEST_P(LabelledTranscripts, LabelEveryCandidateAndNothingElse)
{
    for (const auto& transcript : transcripts()) {
        std::vector<std::string> candidates;
        for (const auto& request : candidatesIn(transcript.text)) candidates.push_back(request.text);
        std::vector<std::string> labelled;
        for (const auto& label : transcript.labels) labelled.push_back(label.word);
        EXPECT_EQ(candidates, labelled) << GetParam() << ":" << transcript.line << " " << transcript.text;
    }
}

// Counts removed fillers, removed content and kept fillers, and lists each mismatch. For example,
// 19 fillers removed, 1 content word removed and 3 fillers kept give precision 19/20 = 0.950 and
// recall 19/22 = 0.864, which passes both thresholds.
TEST_P(LabelledTranscripts, AreJudgedWithHighPrecisionAndGoodRecall)
{
    int fillersRemoved = 0;
    int contentRemoved = 0;
    int fillersKept = 0;
    int candidates = 0;
    std::ostringstream misjudged;
    for (const auto& transcript : transcripts()) {
        const auto requests = candidatesIn(transcript.text);
        if (requests.size() != transcript.labels.size()) continue; // LabelEveryCandidateAndNothingElse fails
        // verdictsOn recomputes the same candidates, so verdicts[i] lines up with requests[i] and
        // labels[i].
        const auto verdicts = verdictsOn(transcript.text);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Label& label = transcript.labels[i];
            ++candidates;
            if (verdicts[i] && label.isFiller) ++fillersRemoved;
            if (verdicts[i] && !label.isFiller) ++contentRemoved;
            if (!verdicts[i] && label.isFiller) ++fillersKept;
            if (verdicts[i] != label.isFiller) {
                misjudged << "  line " << transcript.line << ": " << (label.isFiller ? "kept" : "removed") << " «"
                          << label.word << "» in «" << requests[i].context << "»\n";
            }
        }
    }
    const int removed = fillersRemoved + contentRemoved;
    // With nothing removed, precision counts as 0, so the 0.95 threshold fails rather than
    // dividing by zero.
    const double precision = removed == 0 ? 0.0 : static_cast<double>(fillersRemoved) / removed;
    const double recall = static_cast<double>(fillersRemoved) / (fillersRemoved + fillersKept);
    std::cout << std::fixed << std::setprecision(3) << GetParam() << ": " << candidates << " candidates, "
              << fillersRemoved + fillersKept << " fillers; precision " << precision << ", recall " << recall << "\n"
              << misjudged.str();
    // Recorded as test properties so the figures also reach the test report, not only standard
    // output.
    RecordProperty("precision", std::to_string(precision));
    RecordProperty("recall", std::to_string(recall));
    EXPECT_GE(precision, 0.95);
    EXPECT_GE(recall, 0.80);
}

// The first file is named Tuning and the second HeldOut in the generated test names.
INSTANTIATE_TEST_SUITE_P(Data, LabelledTranscripts,
                         ::testing::Values("contextual-fillers.txt", "contextual-fillers-held-out.txt"),
                         [](const auto& test) { return test.index == 0 ? "Tuning" : "HeldOut"; });

} // namespace
} // namespace orvane::filler
