#pragma once

#include "async/Executor.h"
#include "platform/Accessibility.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/ModifierFlag.h"
#include "platform/Pasteboard.h"
#include "speech/TextInsertionMethod.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::insertion {

// Batch timing's insertion: puts the whole text on the general pasteboard, presses the paste
// shortcut (Command-V, which the X11 adapter posts as Control-V) and, half a second later, puts
// the user's previous pasteboard contents back, unless something else changed the pasteboard
// meanwhile. Both key events carry `platform::ownEventMarker`.
//
// `insert` is called from tasks on the main thread; the work runs on the background executor and
// hops to the main executor for every use of the pasteboard, which may only be used there. Fails
// with TextInsertionError::accessibilityPermissionDenied when the process is not trusted (the
// pasteboard is untouched), TextInsertionError::eventCreationFailed when the paste events cannot
// be made (the pasteboard keeps the text), or the cancellation error when the calling task is
// cancelled during the wait before the restore (the pasteboard keeps the text: the target may
// not have pasted yet). Whether the target accepted the paste is not known.
class ClipboardTextInsertion final : public speech::TextInsertionMethod {
public:
    // The readable contents of a pasteboard: one item per item that had readable data, each
    // holding the types whose data could be read.
    using PasteboardSnapshot = std::vector<platform::Pasteboard::Item>;

    static constexpr const char* identifierValue = "clipboard-command-v";
    // The V key, with the Command modifier.
    static constexpr std::uint16_t pasteKeyCode = 9;
    static constexpr std::uint64_t pasteModifierFlags = platform::ModifierFlag::command;
    // How long the target application has to read the pasted text before the previous contents
    // come back.
    static constexpr std::chrono::milliseconds restoreDelay{500};

    // The services and executors must outlive the insertion and its calls. `mainExecutor` is the
    // one executor on which `pasteboard` may be used.
    ClipboardTextInsertion(platform::Pasteboard& pasteboard, platform::KeyboardEventPoster& events,
                           platform::Accessibility& accessibility, async::Executor& mainExecutor,
                           async::Executor& background);

    [[nodiscard]] std::string identifier() const override { return identifierValue; }

    // Pastes `text` (UTF-8). An empty text changes nothing: neither the pasteboard nor the
    // target's selection.
    async::Task<void> insert(std::string text) override;

    // On the pasteboard's executor.
    [[nodiscard]] static PasteboardSnapshot snapshotPasteboard(const platform::Pasteboard& pasteboard);
    // Clears the pasteboard and writes the snapshot's items back, in order; an empty snapshot
    // leaves the pasteboard empty. On the pasteboard's executor.
    static void restorePasteboard(platform::Pasteboard& pasteboard, const PasteboardSnapshot& snapshot);

private:
    async::Task<void> insertInBackground(std::string text);
    // Posts the paste shortcut's key-down and key-up to the HID event tap; fails with
    // eventCreationFailed, posting nothing, when the source or an event cannot be made.
    void postPasteShortcut();

    platform::Pasteboard& pasteboard_;
    platform::KeyboardEventPoster& events_;
    platform::Accessibility& accessibility_;
    async::Executor& mainExecutor_;
    async::Executor& background_;
};

} // namespace orvane::insertion
