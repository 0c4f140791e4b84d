#include "pipeline/StreamingInputSession.h"

#include "async/Sleep.h"
#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"
#include "pipeline/FrontmostInsertionTarget.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane::pipeline {

namespace {

// The first and the last character (grapheme cluster) of `text`; empty for an empty text.
std::string_view firstCharacter(std::string_view text)
{
    return base::graphemeAt(text, 0).value_or(std::string_view{});
}

std::string_view lastCharacter(std::string_view text)
{
    if (text.empty()) return {};
    const std::vector<std::size_t> boundaries = base::graphemeBoundaries(text);
    return text.substr(boundaries[boundaries.size() - 2]);
}

// A character is white space when it begins with a White_Space code point (a space with a
// combining mark still separates words; CR LF is one character).
bool isWhitespace(std::string_view character)
{
    const auto codePoint = base::firstCodePoint(character);
    return codePoint && base::isWhiteSpace(*codePoint);
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Only A-Z, a-z and 0-9: between two such characters a lost space must come back. Japanese
// text, and Japanese next to Latin, needs none.
bool isAsciiAlphanumeric(std::string_view character)
{
    return !character.empty() && std::all_of(character.begin(), character.end(), isAsciiLetterOrDigit);
}

// Whether `text` begins with all of `prefix` as whole characters: "e" does not begin "é" written
// as "e" and a combining accent.
bool beginsWithCharacters(std::string_view text, std::string_view prefix)
{
    if (!text.starts_with(prefix)) return false;
    const std::vector<std::size_t> boundaries = base::graphemeBoundaries(text);
    return std::binary_search(boundaries.begin(), boundaries.end(), prefix.size());
}

} // namespace

std::shared_ptr<StreamingInputSession> StreamingInputSession::forFrontmostApplication(
    std::shared_ptr<speech::TextInsertionMethod> insertionMethod, TranscriptPostProcessor postProcessor,
    Desktop desktop, async::Executor& mainExecutor)
{
    const std::optional<FrontmostInsertionTarget> target =
        FrontmostInsertionTarget::current(desktop.workspace, desktop.windowList);
    auto targetIsCurrent = [target, &workspace = desktop.workspace, &windowList = desktop.windowList] {
        return target && FrontmostInsertionTarget::current(workspace, windowList) == target;
    };
    auto copyToClipboard = [&pasteboard = desktop.pasteboard](const std::string& text) {
        pasteboard.clearContents();
        pasteboard.setString(text);
    };
    return create(std::move(insertionMethod), std::move(postProcessor), std::move(targetIsCurrent),
                  std::move(copyToClipboard), mainExecutor, target);
}

std::shared_ptr<StreamingInputSession> StreamingInputSession::create(
    std::shared_ptr<speech::TextInsertionMethod> insertionMethod, TranscriptPostProcessor postProcessor,
    TargetCheck targetIsCurrent, CopyToClipboard copyToClipboard, async::Executor& mainExecutor,
    std::optional<FrontmostInsertionTarget> target)
{
    auto session = std::make_shared<StreamingInputSession>(PrivateTag{}, std::move(insertionMethod),
                                                           std::move(postProcessor), std::move(targetIsCurrent),
                                                           std::move(copyToClipboard), target);
    session->startTargetMonitor(mainExecutor);
    return session;
}

StreamingSessionFactory StreamingInputSession::factory(Desktop desktop, async::Executor& mainExecutor)
{
    return {
        .forFrontmostApplication =
            [desktop, &mainExecutor](std::shared_ptr<speech::TextInsertionMethod> insertionMethod,
                                     TranscriptPostProcessor postProcessor) -> std::shared_ptr<StreamingSession> {
            return forFrontmostApplication(std::move(insertionMethod), std::move(postProcessor), desktop, mainExecutor);
        },
        .withTargetCheck = withTargetCheck(mainExecutor),
    };
}

StreamingSessionFactory::WithTargetCheck StreamingInputSession::withTargetCheck(async::Executor& mainExecutor)
{
    return [&mainExecutor](std::shared_ptr<speech::TextInsertionMethod> insertionMethod,
                           TranscriptPostProcessor postProcessor, TargetCheck targetIsCurrent,
                           CopyToClipboard copyToClipboard) -> std::shared_ptr<StreamingSession> {
        return create(std::move(insertionMethod), std::move(postProcessor), std::move(targetIsCurrent),
                      std::move(copyToClipboard), mainExecutor);
    };
}

StreamingInputSession::StreamingInputSession(PrivateTag, std::shared_ptr<speech::TextInsertionMethod> insertionMethod,
                                             TranscriptPostProcessor postProcessor, TargetCheck targetIsCurrent,
                                             CopyToClipboard copyToClipboard,
                                             std::optional<FrontmostInsertionTarget> target)
    : insertionMethod_(std::move(insertionMethod)),
      postProcessor_(std::move(postProcessor)),
      targetIsCurrent_(std::move(targetIsCurrent)),
      copyToClipboard_(std::move(copyToClipboard)),
      target_(target)
{
    if (!insertionMethod_ || !targetIsCurrent_ || !copyToClipboard_)
        throw std::invalid_argument("StreamingInputSession: a collaborator is missing");
}

StreamingInputSession::~StreamingInputSession()
{
    targetMonitorTask_.cancel();
}

void StreamingInputSession::startTargetMonitor(async::Executor& mainExecutor)
{
    targetMonitorTask_ = async::spawn(mainExecutor, monitorTarget(weak_from_this()));
}

async::Task<void> StreamingInputSession::monitorTarget(std::weak_ptr<StreamingInputSession> weakSession)
{
    while (!co_await async::isCancelled()) {
        try {
            co_await async::sleepFor(targetMonitorInterval);
        } catch (const std::system_error&) {
            // Interrupted by cancellation: the checks below end the task.
        }
        // Held only for this one check, so that the monitor never keeps the session alive.
        const auto session = weakSession.lock();
        if (!session) co_return;
        session->refreshTargetState();
    }
}

void StreamingInputSession::refreshTargetState()
{
    if (!targetWasLost_ && !targetIsCurrent_()) targetWasLost_ = true;
}

void StreamingInputSession::holdBack(std::string_view delta, std::string_view rawBefore)
{
    if (uninsertedRawText_.empty()) rawTextBeforeUninserted_ = rawBefore;
    uninsertedRawText_ += delta;
}

StreamingInputSession::JoinedPiece StreamingInputSession::join(const TranscriptPostProcessingResult& result,
                                                               std::string_view rawBefore) const
{
    std::string piece = result.text;
    const bool separator = pendingWhitespaceSeparator_ || result.leadingWhitespaceWasRemoved;
    if (piece.empty()) return {std::move(piece), separator || result.trailingWhitespaceWasRemoved};

    // No doubled white space where the typed text already ends with some that the raw text
    // before the piece did not have (post-processing put it there).
    const bool rawBeforeEndsWithWhitespace = !rawBefore.empty() && isWhitespace(lastCharacter(rawBefore));
    if (!rawBeforeEndsWithWhitespace && isWhitespace(lastCharacter(processedTranscript_)) &&
        isWhitespace(firstCharacter(piece))) {
        piece.erase(0, firstCharacter(piece).size());
    }
    // A space that post-processing took away between two Latin words or numbers comes back.
    if (separator && !processedTranscript_.empty() && !piece.empty() &&
        isAsciiAlphanumeric(lastCharacter(processedTranscript_)) && isAsciiAlphanumeric(firstCharacter(piece))) {
        piece.insert(0, " ");
    }
    return {std::move(piece), result.trailingWhitespaceWasRemoved};
}

async::Task<void> StreamingInputSession::receive(std::string finalizedText)
{
    refreshTargetState();
    if (base::graphemeCount(finalizedText) <= base::graphemeCount(processedFinalizedText_)) co_return;
    if (!beginsWithCharacters(finalizedText, processedFinalizedText_)) {
        // The recogniser revised text that was already typed: what follows cannot be placed
        // after it, so the rest goes to the pasteboard. The consumed text stays as it was.
        targetWasLost_ = true;
        co_return;
    }
    const std::string rawBefore = std::exchange(processedFinalizedText_, std::move(finalizedText));
    const std::string delta = processedFinalizedText_.substr(rawBefore.size());

    if (targetWasLost_) {
        holdBack(delta, rawBefore);
        co_return;
    }

    // The target monitor may run while the piece is processed.
    const TranscriptPostProcessingResult result = co_await postProcessor_.processText(delta);
    JoinedPiece joined = join(result, rawBefore);
    refreshTargetState();
    if (targetWasLost_) {
        // The processed form is dropped: the raw piece is processed again later, together with
        // everything after it, and the separator state stays as it was before the piece.
        holdBack(delta, rawBefore);
        co_return;
    }
    pendingWhitespaceSeparator_ = joined.pendingWhitespaceSeparator;
    processedTranscript_ += joined.piece;

    if (insertionError_ || joined.piece.empty()) co_return;
    co_await insert(std::move(joined.piece));
}

async::Task<void> StreamingInputSession::insert(std::string piece)
{
    try {
        if (!target_) {
            co_await insertionMethod_->insert(std::move(piece));
            co_return;
        }
        const platform::KeyboardEventTarget eventTarget{target_->processIdentifier, target_->windowNumber};
        std::string untyped = co_await insertionMethod_->insertInto(std::move(piece), eventTarget);
        if (untyped.empty()) co_return;
        // The focus moved on while the piece was typed: nothing more is typed, and what did not
        // go in leads the text for the pasteboard.
        targetWasLost_ = true;
        untypedProcessedText_ = std::move(untyped);
    } catch (...) {
        insertionError_ = std::current_exception();
    }
}

async::Task<bool> StreamingInputSession::finish(std::string transcript)
{
    co_await receive(std::move(transcript));

    if (targetWasLost_ && !uninsertedRawText_.empty() && uninsertedProcessedText_.empty()) {
        const TranscriptPostProcessingResult result =
            co_await postProcessor_.processText(std::exchange(uninsertedRawText_, {}));
        JoinedPiece joined = join(result, rawTextBeforeUninserted_);
        pendingWhitespaceSeparator_ = joined.pendingWhitespaceSeparator;
        uninsertedProcessedText_ = std::move(joined.piece);
        processedTranscript_ += uninsertedProcessedText_;
    }

    // Nothing is copied then: the held-back text reaches the history through the transcript.
    if (insertionError_) std::rethrow_exception(insertionError_);
    const std::string forPasteboard = untypedProcessedText_ + uninsertedProcessedText_;
    if (targetWasLost_ && !forPasteboard.empty()) {
        copyToClipboard_(forPasteboard);
        co_return true;
    }
    co_return false;
}

} // namespace orvane::pipeline
