#pragma once

#include "speech/SpeechEngine.h"
#include "support/EventLog.h"
#include "support/Gate.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A speech engine that follows a script per `transcribe` call and records what it saw.
class FakeSpeechEngine final : public speech::SpeechEngine {
public:
    // What one transcribe call does. It emits each update once `afterBuffers` buffers have
    // arrived (0: before reading any), reads the stream to its end, emits the updates still due,
    // waits at `gate` when there is one, and then fails with `error` or returns `text` (by
    // default the finalizedText of the last update it emitted). With `failsBeforeReading` it
    // fails with `error` at once, as a missing model does.
    struct Transcription {
        struct ScheduledUpdate {
            std::size_t afterBuffers = 0;
            speech::SpeechTranscriptionUpdate update;
        };
        std::vector<ScheduledUpdate> updates;
        std::optional<std::string> text;
        std::exception_ptr error;
        bool failsBeforeReading = false;
        std::optional<Gate> gate;
    };

    std::string identifierValue = "fake-speech-engine";
    speech::SpeechModelStatus status = speech::SpeechModelStatus::installed;
    std::exception_ptr installError;
    std::shared_ptr<EventLog> log;

    // Scripts the next transcribe call; calls without a script read the stream and return "".
    void enqueue(Transcription transcription) { script_.push_back(std::move(transcription)); }
    // A transcription that reports `text` as one final result after the first buffer (or at the
    // end, when no buffer comes) and returns it.
    static Transcription saying(const std::string& text)
    {
        Transcription transcription;
        transcription.updates.push_back({1, speech::SpeechTranscriptionUpdate(text, std::nullopt, "", true)});
        return transcription;
    }

    [[nodiscard]] std::string identifier() const override { return identifierValue; }

    async::Task<speech::SpeechModelStatus> modelStatus() override
    {
        ++modelStatusCount_;
        co_return status;
    }

    async::Task<void> installModel() override
    {
        ++installCount_;
        if (installError) std::rethrow_exception(installError);
        status = speech::SpeechModelStatus::installed;
        co_return;
    }

    async::Task<std::string> transcribe(speech::AudioStream audio, UpdateHandler onUpdate) override
    {
        ++transcribeCount_;
        note("engine: transcribe");
        Transcription transcription;
        if (!script_.empty()) {
            transcription = std::move(script_.front());
            script_.pop_front();
        }
        if (transcription.failsBeforeReading && transcription.error) std::rethrow_exception(transcription.error);

        std::size_t next = 0;
        std::size_t buffers = 0;
        std::optional<std::string> lastFinalized;
        const auto emitDue = [&](std::size_t buffersSoFar) {
            while (next < transcription.updates.size() && transcription.updates[next].afterBuffers <= buffersSoFar) {
                const auto& update = transcription.updates[next++].update;
                emittedUpdates_.push_back(update);
                lastFinalized = update.finalizedText;
                onUpdate(update);
            }
        };
        emitDue(0);
        while (const auto buffer = co_await audio.next()) {
            receivedBuffers_.push_back(*buffer);
            emitDue(++buffers);
        }
        emitDue(static_cast<std::size_t>(-1));
        note("engine: audio ended");
        if (transcription.gate) co_await transcription.gate->wait();
        if (transcription.error) std::rethrow_exception(transcription.error);
        co_return transcription.text.value_or(lastFinalized.value_or(""));
    }

    [[nodiscard]] int transcribeCount() const noexcept { return transcribeCount_; }
    [[nodiscard]] int installCount() const noexcept { return installCount_; }
    [[nodiscard]] int modelStatusCount() const noexcept { return modelStatusCount_; }
    // Every buffer of every call, in order.
    [[nodiscard]] const std::vector<speech::AudioBuffer>& receivedBuffers() const noexcept { return receivedBuffers_; }
    [[nodiscard]] const std::vector<speech::SpeechTranscriptionUpdate>& emittedUpdates() const noexcept
    {
        return emittedUpdates_;
    }

private:
    void note(std::string event) const
    {
        if (log) log->add(std::move(event));
    }

    std::deque<Transcription> script_;
    std::vector<speech::AudioBuffer> receivedBuffers_;
    std::vector<speech::SpeechTranscriptionUpdate> emittedUpdates_;
    int transcribeCount_ = 0;
    int installCount_ = 0;
    int modelStatusCount_ = 0;
};

} // namespace orvane::testing
