/*
 * Implements the recorded recogniser over a results file. Each query reads the file on the
 * background executor into one of three states (Missing, Unreadable or loaded results) and answers
 * from that state. makeTranscriber gives a RecordedTranscriber holding options and a result
 * channel. makeAnalyzer pairs it with a RecordedAnalyzer, whose start loads the file, builds a
 * Replay and spawns listen. listen passes each input block's length to the Replay, which sends the
 * results that are due into the transcriber's channel, where nextResult receives them. The
 * analyzer's finish methods and its destructor close that channel.
 */
#include "platform/recorded/RecordedSpeechRecognizer.h"

#include "async/Background.h"
#include "async/Spawn.h"
#include "platform/recorded/RecordedSpeechResults.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <variant>

namespace orvane::platform {

namespace {

// The results file as the recogniser finds it.
struct Missing {};
struct Unreadable {};
using FileState = std::variant<Missing, Unreadable, RecordedSpeechResults>;

FileState readFile(const std::filesystem::path& file)
{
    std::error_code error;
    // An error from the existence check itself counts as Unreadable; only a clean "does not exist"
    // counts as Missing.
    if (!std::filesystem::exists(file, error)) return error ? FileState(Unreadable{}) : FileState(Missing{});
    try {
        return RecordedSpeechResults::load(file);
    } catch (const std::exception&) {
        return Unreadable{};
    }
}

// The results file as it is now, read on `background`.
async::Task<FileState> readFileOn(async::Executor& background, std::filesystem::path file)
{
    // Awaited as a named awaiter: g++ 12 destroys a capturing lambda in a co_await operand twice.
    auto reading = async::runInBackground(background, [file] { return readFile(file); });
    co_return co_await reading;
}

bool equivalentLocales(std::string_view a, std::string_view b)
{
    const auto fold = [](char c) {
        return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    // Each character is folded: '_' becomes '-' and letters become lower case. The four-iterator
    // std::equal also requires equal lengths, so "ja_JP" matches "JA-jp" but "ja" does not match
    // "ja-JP".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

class RecordedTranscriber final : public SpeechTranscriber {
public:
    explicit RecordedTranscriber(SpeechTranscriberOptions options) : options_(options) {}

    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override
    {
        co_return co_await results_.receive();
    }

    [[nodiscard]] const SpeechTranscriberOptions& options() const noexcept { return options_; }
    [[nodiscard]] const async::AsyncChannel<SpeechRecognitionResult>& results() const noexcept { return results_; }

private:
    const SpeechTranscriberOptions options_;
    // The channel is const, yet the Replay sends into it and the analyzer closes it, both through
    // the const accessor results().
    const async::AsyncChannel<SpeechRecognitionResult> results_;
};

// Reports the recorded results as the audio passes their times.
class Replay {
public:
    Replay(std::vector<RecordedSpeechResult> results, std::shared_ptr<RecordedTranscriber> transcriber)
        : results_(std::move(results)), transcriber_(std::move(transcriber))
    {
    }

    // `frames` more frames of audio at `sampleRate` were heard.
    void hear(std::size_t frames, double sampleRate)
    {
        // For example, a block of 1600 frames at 16000 Hz adds 0.1 s. Every result whose time has
        // now been reached goes out in this one call, in file order, because the file's times
        // never go back.
        heardSeconds_ += static_cast<double>(frames) / sampleRate;
        while (next_ < results_.size() && results_[next_].at <= heardSeconds_) report(results_[next_++]);
    }

    // A tentative result that no final result followed becomes final.
    void finalize()
    {
        // The time of 0 is not used by report. The text is moved out and the pending result
        // cleared, so a second finalize reports nothing.
        if (pendingTentative_) report({0, std::exchange(pendingTentative_, std::nullopt).value(), true});
    }

private:
    void report(const RecordedSpeechResult& result)
    {
        // When volatile results are not wanted, a tentative result is dropped entirely and never
        // becomes pending, so finalize has nothing to promote.
        if (!result.isFinal && !transcriber_->options().reportsVolatileResults) return;
        // A final result clears the pending one, and a newer tentative result replaces it.
        pendingTentative_ = result.isFinal ? std::nullopt : std::optional(result.text);
        transcriber_->results().send({result.text, result.isFinal});
    }

    const std::vector<RecordedSpeechResult> results_;
    const std::shared_ptr<RecordedTranscriber> transcriber_;
    std::size_t next_ = 0;
    // Seconds of audio heard so far.
    double heardSeconds_ = 0;
    std::optional<std::string> pendingTentative_;
};

// Reads the analyzer's input to its end, letting the replay hear it.
async::Task<void> listen(std::shared_ptr<Replay> replay, async::AsyncChannel<SpeechAnalyzerInput> input)
{
    // Ends when receive yields no block.
    while (const auto block = co_await input.receive())
        replay->hear((*block)->frameLength(), (*block)->format().sampleRate);
}

class RecordedAnalyzer final : public SpeechAnalyzer {
public:
    RecordedAnalyzer(std::filesystem::path resultsFile, std::shared_ptr<RecordedTranscriber> transcriber,
                     async::Executor& background)
        : resultsFile_(std::move(resultsFile)), transcriber_(std::move(transcriber)), background_(background)
    {
    }

    ~RecordedAnalyzer() override
    {
        // The transcriber is shared and can outlive the analyzer, so its channel is closed here as
        // well.
        listener_.cancel();
        transcriber_->results().close();
    }

    async::Task<std::optional<AudioFormat>> bestAvailableAudioFormat() override
    {
        co_return RecordedSpeechRecognizer::audioFormat;
    }

    async::Task<void> start(async::AsyncChannel<SpeechAnalyzerInput> input) override
    {
        auto state = co_await readFileOn(background_, resultsFile_);
        auto* results = std::get_if<RecordedSpeechResults>(&state);
        // Both Missing and Unreadable end here as no_such_file_or_directory.
        if (!results) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                              "no recorded results in " + resultsFile_.string());
        replay_ = std::make_shared<Replay>(std::move(results->results), transcriber_);
        // listener_ is set only after a successful load. Until then it stays empty, and the finish
        // methods below only close the channel.
        listener_ = async::spawn(background_, listen(replay_, std::move(input)));
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override
    {
        if (listener_) {
            // Waits until listen has read the input to its end. finalize then runs before the
            // close, so a promoted tentative result is still sent.
            co_await listener_.result();
            replay_->finalize();
        }
        transcriber_->results().close();
    }

    async::Task<void> cancelAndFinishNow() override
    {
        if (listener_) {
            // No finalize on this path, so a pending tentative result never becomes final.
            listener_.cancel();
            co_await listener_.join();
        }
        transcriber_->results().close();
    }

private:
    const std::filesystem::path resultsFile_;
    const std::shared_ptr<RecordedTranscriber> transcriber_;
    async::Executor& background_;
    std::shared_ptr<Replay> replay_;
    async::TaskHandle<void> listener_;
};

} // namespace

RecordedSpeechRecognizer::RecordedSpeechRecognizer(std::filesystem::path resultsFile, async::Executor& background)
    : resultsFile_(std::move(resultsFile)), background_(background)
{
}

async::Task<bool> RecordedSpeechRecognizer::isTranscriberAvailable()
{
    const auto state = co_await readFileOn(background_, resultsFile_);
    // A missing file counts as available; only an existing file that cannot be read or decoded
    // makes the transcriber unavailable.
    co_return !std::holds_alternative<Unreadable>(state);
}

async::Task<std::optional<std::string>> RecordedSpeechRecognizer::supportedLocale(std::string locale)
{
    const auto state = co_await readFileOn(background_, resultsFile_);
    // Without a file nothing contradicts the locale asked for.
    if (std::holds_alternative<Missing>(state)) co_return locale;
    const auto* results = std::get_if<RecordedSpeechResults>(&state);
    if (!results || !equivalentLocales(results->locale, locale)) co_return std::nullopt;
    // The answer is the file's own spelling: asking for "JA_jp" gives "ja-JP".
    co_return results->locale;
}

std::shared_ptr<SpeechTranscriber> RecordedSpeechRecognizer::makeTranscriber(const std::string&,
                                                                            SpeechTranscriberOptions options)
{
    // The locale is not used; a transcriber keeps only its options.
    return std::make_shared<RecordedTranscriber>(options);
}

async::Task<SpeechAssetStatus> RecordedSpeechRecognizer::assetStatus(std::shared_ptr<SpeechTranscriber>)
{
    const auto state = co_await readFileOn(background_, resultsFile_);
    // A missing file means the locale could be used but has nothing installed. Any existing file,
    // even one that cannot be decoded, counts as installed.
    co_return std::holds_alternative<Missing>(state) ? SpeechAssetStatus::supported : SpeechAssetStatus::installed;
}

async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> RecordedSpeechRecognizer::assetInstallationRequest(
    std::shared_ptr<SpeechTranscriber>)
{
    // Recorded results cannot be downloaded.
    co_return nullptr;
}

std::shared_ptr<SpeechAnalyzer> RecordedSpeechRecognizer::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber)
{
    auto recorded = std::dynamic_pointer_cast<RecordedTranscriber>(transcriber);
    // Only transcribers from a RecordedSpeechRecognizer's makeTranscriber pass this check. The
    // analyzer then reads this recogniser's file.
    if (!recorded) throw std::invalid_argument("RecordedSpeechRecognizer: a transcriber of another recogniser");
    return std::make_shared<RecordedAnalyzer>(resultsFile_, std::move(recorded), background_);
}

} // namespace orvane::platform
