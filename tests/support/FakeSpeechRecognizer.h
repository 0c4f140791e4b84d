/*
 * Stands in for the speech recognition port and records each call by name in `calls`. The public
 * fields set what each query answers and which step fails. makeTranscriber hands out a Transcriber
 * whose channel carries results and errors, and makeAnalyzer wires that same Transcriber into an
 * Analyzer. The Analyzer's start spawns a reader on the caller's executor that pushes scripted
 * results as input blocks arrive. finalize waits for that reader, appends the finalize results and
 * closes the channel, while cancel stops the reader and closes the channel without the finalize
 * results. Request and Analyzer keep references to the recognizer, so it must outlive them.
 */
#pragma once

#include "async/AsyncChannel.h"
#include "async/Spawn.h"
#include "platform/SpeechRecognizer.h"
#include "support/Gate.h"

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::testing {

// A speech recogniser that follows the test's script and records what it was asked and given.
// Its analyzer reads the input on the task that awaits `start` and hands out the scripted
// results as the blocks arrive: `resultsAfterBlocks[k]` once k blocks have arrived, then
// `resultsAtFinalize` when finalized, and `resultsError` ends the results with an error.
class FakeSpeechRecognizer final : public platform::SpeechRecognizer {
public:
    // Answered by isTranscriberAvailable.
    bool available = true;
    // What startTellsAvailability answers: a recogniser that is a server.
    bool startTellsAvailabilityAnswer = false;
    // What supportedLocale answers; nothing: no equivalent locale.
    std::optional<std::string> supportedLocaleAnswer = std::string("ja_JP");
    // Answered in turn by assetStatus; the last one stays.
    std::deque<platform::SpeechAssetStatus> statuses{platform::SpeechAssetStatus::installed};
    // When false, assetInstallationRequest yields a null request; an installationRequestError is
    // thrown before this is checked.
    bool offersInstallation = false;
    std::exception_ptr installationRequestError;
    std::exception_ptr downloadError;
    // When set, a download waits for it before it ends.
    std::optional<Gate> downloadGate;
    // Returned by the analyzer's bestAvailableAudioFormat; nullopt makes it report no format.
    std::optional<platform::AudioFormat> bestFormat =
        platform::AudioFormat{16000, 1, platform::SampleType::int16, true};
    std::exception_ptr startError;
    std::exception_ptr finalizeError;
    std::exception_ptr resultsError;
    // Entry k is sent once k blocks have arrived, so entry 0 is sent before any input is read.
    // Entries past the number of blocks received are never sent.
    std::vector<std::vector<platform::SpeechRecognitionResult>> resultsAfterBlocks;
    std::vector<platform::SpeechRecognitionResult> resultsAtFinalize;

    // What happened, in order: "available?", "supportedLocale ja-JP", "makeTranscriber ja_JP",
    // "status", "installationRequest", "download", "analyzer", "format?", "start", "finalize",
    // "cancel".
    std::vector<std::string> calls;
    std::vector<platform::SpeechAnalyzerInput> receivedInput;
    // Holds the option given to the most recent makeTranscriber call.
    bool reportedVolatileResults = false;

    async::Task<bool> isTranscriberAvailable() override
    {
        calls.push_back("available?");
        co_return available;
    }
    [[nodiscard]] bool startTellsAvailability() const noexcept override { return startTellsAvailabilityAnswer; }
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override
    {
        calls.push_back("supportedLocale " + locale);
        co_return supportedLocaleAnswer;
    }
    [[nodiscard]] std::shared_ptr<platform::SpeechTranscriber> makeTranscriber(
        const std::string& locale, platform::SpeechTranscriberOptions options) override
    {
        calls.push_back("makeTranscriber " + locale);
        reportedVolatileResults = options.reportsVolatileResults;
        return std::make_shared<Transcriber>();
    }
    async::Task<platform::SpeechAssetStatus> assetStatus(std::shared_ptr<platform::SpeechTranscriber>) override
    {
        calls.push_back("status");
        // Requires `statuses` to be non-empty. Example: {s, installed} answers s on the first call
        // and installed on every later one.
        const auto status = statuses.front();
        if (statuses.size() > 1) statuses.pop_front();
        co_return status;
    }
    async::Task<std::shared_ptr<platform::SpeechAssetInstallationRequest>> assetInstallationRequest(
        std::shared_ptr<platform::SpeechTranscriber>) override
    {
        calls.push_back("installationRequest");
        if (installationRequestError) std::rethrow_exception(installationRequestError);
        if (!offersInstallation) co_return nullptr;
        // The request keeps a reference to this recognizer and reads its fields only when the
        // download runs.
        co_return std::make_shared<Request>(*this);
    }
    [[nodiscard]] std::shared_ptr<platform::SpeechAnalyzer> makeAnalyzer(
        std::shared_ptr<platform::SpeechTranscriber> transcriber) override
    {
        calls.push_back("analyzer");
        // Assumes the transcriber was made by this recognizer's makeTranscriber, because the cast
        // is unchecked.
        return std::make_shared<Analyzer>(*this, std::static_pointer_cast<Transcriber>(transcriber));
    }

private:
    using Item = std::variant<platform::SpeechRecognitionResult, std::exception_ptr>;

    struct Transcriber final : platform::SpeechTranscriber {
        // Results and errors share one channel; once the channel is closed and drained, nextResult
        // returns nullopt.
        async::AsyncChannel<Item> items;
        async::Task<std::optional<platform::SpeechRecognitionResult>> nextResult() override
        {
            const auto item = co_await items.receive();
            if (!item) co_return std::nullopt;
            // An error item is rethrown to the reader of results instead of being returned.
            if (const auto* error = std::get_if<std::exception_ptr>(&*item)) std::rethrow_exception(*error);
            co_return std::get<platform::SpeechRecognitionResult>(*item);
        }
    };

    struct Request final : platform::SpeechAssetInstallationRequest {
        explicit Request(FakeSpeechRecognizer& owner_) : owner(owner_) {}
        async::Task<void> downloadAndInstall() override
        {
            owner.calls.push_back("download");
            if (owner.downloadGate) co_await owner.downloadGate->wait();
            if (owner.downloadError) std::rethrow_exception(owner.downloadError);
            // Only a download that does not throw resets `statuses` to installed alone, so later
            // assetStatus calls report installed; with `downloadError` set, `statuses` stays as it
            // was.
            owner.statuses = {platform::SpeechAssetStatus::installed};
            co_return;
        }
        FakeSpeechRecognizer& owner;
    };

    struct Analyzer final : platform::SpeechAnalyzer {
        Analyzer(FakeSpeechRecognizer& owner_, std::shared_ptr<Transcriber> transcriber_)
            : owner(owner_), transcriber(std::move(transcriber_))
        {
        }
        async::Task<std::optional<platform::AudioFormat>> bestAvailableAudioFormat() override
        {
            owner.calls.push_back("format?");
            co_return owner.bestFormat;
        }
        async::Task<void> start(async::AsyncChannel<platform::SpeechAnalyzerInput> input) override
        {
            owner.calls.push_back("start");
            if (owner.startError) std::rethrow_exception(owner.startError);
            const async::TaskContext& context = co_await async::currentContext();
            // The reader runs as its own task on the awaiting task's executor, so start returns
            // before any input is read. The handle is kept so that finalize and cancel can wait
            // for the reader.
            reader = async::spawn(*context.executor, read(&owner, transcriber, std::move(input)));
        }
        async::Task<void> finalizeAndFinishThroughEndOfInput() override
        {
            owner.calls.push_back("finalize");
            // Joining first means every per-block result is already in the channel before the
            // finalize results are added, and the reader ends only once the input channel ends.
            if (reader) co_await reader.join();
            // With `finalizeError` the finalize results are never sent and the channel is left
            // open.
            if (owner.finalizeError) std::rethrow_exception(owner.finalizeError);
            for (const auto& result : owner.resultsAtFinalize) transcriber->items.send(result);
            transcriber->items.close();
        }
        async::Task<void> cancelAndFinishNow() override
        {
            owner.calls.push_back("cancel");
            // The reader is stopped before the join, so blocks still queued are not recorded, and
            // `resultsAtFinalize` is never sent on this path.
            reader.cancel();
            if (reader) co_await reader.join();
            transcriber->items.close();
        }

        // A static function that receives its own shared_ptr to the Transcriber, so the result
        // channel stays alive for as long as the reader runs.
        static async::Task<void> read(FakeSpeechRecognizer* recognizer, std::shared_ptr<Transcriber> results,
                                      async::AsyncChannel<platform::SpeechAnalyzerInput> input)
        {
            std::size_t blocks = 0;
            const auto emitDue = [&] {
                if (blocks < recognizer->resultsAfterBlocks.size())
                    for (const auto& result : recognizer->resultsAfterBlocks[blocks]) results->items.send(result);
            };
            emitDue();
            // Sent after the block-0 results and before any input is read, so nextResult throws
            // once those earlier results have been taken.
            if (recognizer->resultsError) results->items.send(recognizer->resultsError);
            while (const auto block = co_await input.receive()) {
                recognizer->receivedInput.push_back(*block);
                // Example: if `resultsAfterBlocks` has three entries, the first block sends entry
                // 1, the second sends entry 2, and later blocks send nothing.
                ++blocks;
                emitDue();
            }
        }

        FakeSpeechRecognizer& owner;
        std::shared_ptr<Transcriber> transcriber;
        async::TaskHandle<void> reader;
    };
};

} // namespace orvane::testing
