#pragma once

#include "pipeline/StreamingSession.h"
#include "pipeline/StreamingSessionFactory.h"
#include "support/EventLog.h"
#include "support/Gate.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::testing {

// A streaming session that records what it receives and how it was made, and finishes as
// scripted. Its processed transcript is `processedTranscriptValue` when set, otherwise the
// last text it was given (a finalized text or the final transcript).
class FakeStreamingSession final : public pipeline::StreamingSession {
public:
    // How the factory made it.
    enum class Construction { forFrontmostApplication, withTargetCheck };
    Construction construction = Construction::forFrontmostApplication;
    std::shared_ptr<speech::TextInsertionMethod> insertionMethod;
    std::optional<pipeline::TranscriptPostProcessor> postProcessor;
    pipeline::StreamingSessionFactory::TargetCheck targetIsCurrent;
    pipeline::StreamingSessionFactory::CopyToClipboard copyToClipboard;

    // Script.
    bool finishCopies = false;
    std::exception_ptr finishError;
    std::optional<Gate> receiveGate; // every receive waits here
    std::optional<Gate> finishGate;
    std::optional<std::string> processedTranscriptValue;
    std::shared_ptr<EventLog> log;

    async::Task<void> receive(std::string finalizedText) override
    {
        received_.push_back(finalizedText);
        if (log) log->add("session: receive " + finalizedText);
        lastText_ = std::move(finalizedText);
        if (!receiveGate) co_return;
        // Never fails: a receive whose dictation is cancelled stops typing and returns.
        try {
            co_await receiveGate->wait();
        } catch (const std::system_error&) {
            ++cancelledReceives_;
        }
    }

    async::Task<bool> finish(std::string transcript) override
    {
        finishedWith_ = transcript;
        if (log) log->add("session: finish " + transcript);
        lastText_ = std::move(transcript);
        if (finishGate) co_await finishGate->wait();
        if (finishError) std::rethrow_exception(finishError);
        co_return finishCopies;
    }

    [[nodiscard]] std::string processedTranscript() const override
    {
        return processedTranscriptValue.value_or(lastText_);
    }

    [[nodiscard]] const std::vector<std::string>& received() const noexcept { return received_; }
    [[nodiscard]] const std::optional<std::string>& finishedWith() const noexcept { return finishedWith_; }
    // Receives that were waiting when their dictation was cancelled.
    [[nodiscard]] int cancelledReceives() const noexcept { return cancelledReceives_; }

private:
    std::vector<std::string> received_;
    std::optional<std::string> finishedWith_;
    std::string lastText_;
    int cancelledReceives_ = 0;
};

// Makes FakeStreamingSessions through a StreamingSessionFactory and keeps every one it made.
// `configure` scripts each new session; `makesNoSession` makes both constructions answer with
// no session.
class FakeStreamingSessionMaker {
public:
    std::function<void(FakeStreamingSession&)> configure;
    bool makesNoSession = false;

    // The maker must outlive the factory's uses.
    [[nodiscard]] pipeline::StreamingSessionFactory factory()
    {
        return {
            .forFrontmostApplication =
                [this](std::shared_ptr<speech::TextInsertionMethod> method,
                       pipeline::TranscriptPostProcessor postProcessor) {
                    return make(FakeStreamingSession::Construction::forFrontmostApplication, std::move(method),
                                std::move(postProcessor), {}, {});
                },
            .withTargetCheck =
                [this](std::shared_ptr<speech::TextInsertionMethod> method,
                       pipeline::TranscriptPostProcessor postProcessor,
                       pipeline::StreamingSessionFactory::TargetCheck targetIsCurrent,
                       pipeline::StreamingSessionFactory::CopyToClipboard copyToClipboard) {
                    return make(FakeStreamingSession::Construction::withTargetCheck, std::move(method),
                                std::move(postProcessor), std::move(targetIsCurrent), std::move(copyToClipboard));
                },
        };
    }

    [[nodiscard]] const std::vector<std::shared_ptr<FakeStreamingSession>>& sessions() const noexcept
    {
        return sessions_;
    }

private:
    std::shared_ptr<pipeline::StreamingSession> make(FakeStreamingSession::Construction construction,
                                                     std::shared_ptr<speech::TextInsertionMethod> method,
                                                     pipeline::TranscriptPostProcessor postProcessor,
                                                     pipeline::StreamingSessionFactory::TargetCheck targetIsCurrent,
                                                     pipeline::StreamingSessionFactory::CopyToClipboard copyToClipboard)
    {
        if (makesNoSession) return nullptr;
        auto session = std::make_shared<FakeStreamingSession>();
        session->construction = construction;
        session->insertionMethod = std::move(method);
        session->postProcessor = std::move(postProcessor);
        session->targetIsCurrent = std::move(targetIsCurrent);
        session->copyToClipboard = std::move(copyToClipboard);
        if (configure) configure(*session);
        sessions_.push_back(session);
        return session;
    }

    std::vector<std::shared_ptr<FakeStreamingSession>> sessions_;
};

} // namespace orvane::testing
