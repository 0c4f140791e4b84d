#pragma once

#include "async/Executor.h"
#include "async/Spawn.h"
#include "pipeline/FrontmostInsertionTarget.h"
#include "pipeline/StreamingSession.h"
#include "pipeline/StreamingSessionFactory.h"
#include "pipeline/TranscriptPostProcessor.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "speech/TextInsertionMethod.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::pipeline {

// Types one streaming dictation into its target while the user speaks. The recogniser reports
// the whole finalized text with every update; the session post-processes each newly finalized
// piece on its own, repairs the spacing at the seam with what it already typed, and types the
// piece with its insertion method.
//
// When the target stops being current (the user switched to another window), or the recogniser
// revises text the session already consumed, the session stops typing for good and holds the
// rest of the raw text back; `finish` post-processes it in one piece and hands it to the
// pasteboard action. A session with a recorded target also has each piece typed only while the
// target's window has the focus, checked as the keys go out (they may be held back long after
// the piece was handed over): the part of a piece that did not go in, and everything after it,
// goes to the pasteboard action, in order, in front of the held-back text. The first insertion
// error is remembered: later pieces are still processed for the history but not typed, and
// `finish` fails with it. Counts of text are in characters (grapheme clusters).
//
// Main thread only: the session, its two callables and its target monitor, a task on the main
// executor that checks the target every 150 ms while the session exists.
class StreamingInputSession final : public StreamingSession,
                                    public std::enable_shared_from_this<StreamingInputSession> {
    // Only the constructions below make sessions, so that every session is shared and its
    // target monitor can hold it weakly.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    using TargetCheck = StreamingSessionFactory::TargetCheck;
    using CopyToClipboard = StreamingSessionFactory::CopyToClipboard;

    // What the standard construction uses of the desktop; it must outlive the session.
    struct Desktop {
        const platform::Workspace& workspace;
        const platform::WindowList& windowList;
        platform::Pasteboard& pasteboard;
    };

    // How often the target monitor checks the target.
    static constexpr std::chrono::milliseconds targetMonitorInterval{150};

    // The standard session: records the frontmost application's window as the target now, and
    // types into that window only; the target is current while FrontmostInsertionTarget::current
    // answers the same, and never when no target could be recorded (then everything ends on the
    // pasteboard). Held-back text replaces the contents of the pasteboard as plain text.
    [[nodiscard]] static std::shared_ptr<StreamingInputSession> forFrontmostApplication(
        std::shared_ptr<speech::TextInsertionMethod> insertionMethod, TranscriptPostProcessor postProcessor,
        Desktop desktop, async::Executor& mainExecutor);

    // A session with the given target check and pasteboard action, typing into `target`'s window
    // only when one is given. Throws std::invalid_argument when one of the collaborators is
    // missing. The main executor must outlive the session.
    [[nodiscard]] static std::shared_ptr<StreamingInputSession> create(
        std::shared_ptr<speech::TextInsertionMethod> insertionMethod, TranscriptPostProcessor postProcessor,
        TargetCheck targetIsCurrent, CopyToClipboard copyToClipboard, async::Executor& mainExecutor,
        std::optional<FrontmostInsertionTarget> target = std::nullopt);

    // `create` bound to a main executor, for a factory whose frontmost-application sessions are
    // made another way.
    [[nodiscard]] static StreamingSessionFactory::WithTargetCheck withTargetCheck(async::Executor& mainExecutor);

    // Both constructions bound to one desktop, for the voice input controller.
    [[nodiscard]] static StreamingSessionFactory factory(Desktop desktop, async::Executor& mainExecutor);

    StreamingInputSession(PrivateTag, std::shared_ptr<speech::TextInsertionMethod> insertionMethod,
                          TranscriptPostProcessor postProcessor, TargetCheck targetIsCurrent,
                          CopyToClipboard copyToClipboard, std::optional<FrontmostInsertionTarget> target);
    // Stops the target monitor.
    ~StreamingInputSession() override;

    async::Task<void> receive(std::string finalizedText) override;
    async::Task<bool> finish(std::string transcript) override;
    [[nodiscard]] std::string processedTranscript() const override { return processedTranscript_; }

private:
    // A processed piece after the seam repair, and the separator state it leaves.
    struct JoinedPiece {
        std::string piece;
        bool pendingWhitespaceSeparator = false;
    };

    void startTargetMonitor(async::Executor& mainExecutor);
    static async::Task<void> monitorTarget(std::weak_ptr<StreamingInputSession> weakSession);
    void refreshTargetState();
    void holdBack(std::string_view delta, std::string_view rawBefore);
    // Types a processed piece; what did not go in is kept for the pasteboard.
    async::Task<void> insert(std::string piece);
    [[nodiscard]] JoinedPiece join(const TranscriptPostProcessingResult& result, std::string_view rawBefore) const;

    const std::shared_ptr<speech::TextInsertionMethod> insertionMethod_;
    const TranscriptPostProcessor postProcessor_;
    const TargetCheck targetIsCurrent_;
    const CopyToClipboard copyToClipboard_;
    const std::optional<FrontmostInsertionTarget> target_;
    // The raw finalized text consumed so far: typed, or held back.
    std::string processedFinalizedText_;
    // Every piece typed (or that would have been but for an insertion error) and the text
    // prepared for the pasteboard, in order, with the seam repairs: the history's text.
    std::string processedTranscript_;
    // Raw text held back since the target was lost, not yet post-processed.
    std::string uninsertedRawText_;
    // The end of a processed piece that did not go in because the target lost the focus while it
    // was typed: first on the pasteboard.
    std::string untypedProcessedText_;
    // The held-back text after post-processing: what goes to the pasteboard after the above.
    std::string uninsertedProcessedText_;
    // The consumed raw text at the moment the first piece was held back.
    std::string rawTextBeforeUninserted_;
    // The previous piece lost whitespace at its end (or came out empty after losing some): the
    // next may need a separating space.
    bool pendingWhitespaceSeparator_ = false;
    // Once set, nothing more is typed in this session.
    bool targetWasLost_ = false;
    // The first error of the insertion method; once set, nothing more is typed.
    std::exception_ptr insertionError_;
    async::TaskHandle<void> targetMonitorTask_;
};

} // namespace orvane::pipeline
