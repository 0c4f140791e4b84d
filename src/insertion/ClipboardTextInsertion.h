#pragma once

#include "async/Executor.h"
#include "platform/Accessibility.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/ModifierFlag.h"
#include "platform/PasteKey.h"
#include "platform/Pasteboard.h"
#include "speech/TextInsertionMethod.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::insertion {

// Batch timing's insertion: puts the whole text on the general pasteboard, presses the paste
// shortcut (Command-V, which the X11 adapter posts as Control-V, or as the paste key of the
// focused window's class: see PasteKeyRules.h) and, half a second after the keystroke has been
// delivered, puts the user's previous pasteboard contents back (what of them could be read
// within `snapshotTimeBudget`), unless something else changed the pasteboard meanwhile. Both key
// events carry `platform::ownEventMarker`.
//
// The keystroke may be held back (X11 typing waits while the user holds a modifier, such as the
// dictation shortcut pressed again); restoring before it arrives would paste the old contents.
// So the restore waits for the delivery, and a keystroke not delivered within
// `pasteDeliveryLimit` is withdrawn, leaving the text on the pasteboard.
//
// `insert` is called from tasks on the main thread; the work runs on the background executor and
// hops to the main executor for every use of the pasteboard, which may only be used there. Fails
// with TextInsertionError::accessibilityPermissionDenied when the process is not trusted (the
// pasteboard is untouched), TextInsertionError::eventCreationFailed when the paste events cannot
// be made, TextInsertionError::pasteNotDelivered when the keystroke was not delivered in time or
// could not be pressed (in these two cases the pasteboard keeps the text), or the cancellation
// error when the calling task is cancelled (the pasteboard keeps the text: the target may not
// have pasted yet). Whether the target accepted the paste is not known.
class ClipboardTextInsertion final : public speech::TextInsertionMethod {
public:
    // The readable contents of a pasteboard: one item per item that had readable data, each
    // holding the types whose data could be read.
    using PasteboardSnapshot = std::vector<platform::Pasteboard::Item>;

    static constexpr const char* identifierValue = "clipboard-command-v";
    // The V key, with the Command modifier.
    static constexpr std::uint16_t pasteKeyCode = 9;
    static constexpr std::uint64_t pasteModifierFlags = platform::ModifierFlag::command;
    // How long the target application has to read the pasted text, from the delivery of the
    // keystroke, before the previous contents come back.
    static constexpr std::chrono::milliseconds restoreDelay{500};
    // How long the keystroke may be held back before the insertion gives up on it.
    static constexpr std::chrono::seconds pasteDeliveryLimit{3};
    // How long saving the user's pasteboard may take. It is read on the main thread, and the
    // application that owns it may be slow to deliver each type: the types not read by then are
    // left out of the snapshot (and so not put back), rather than keeping the main thread
    // waiting.
    static constexpr std::chrono::milliseconds snapshotTimeBudget{300};

    // The paste keys in effect, read at every insertion; called on the main thread.
    using PasteKeyRules = std::function<std::vector<platform::PasteKeyRule>()>;

    // The services and executors must outlive the insertion and its calls. `mainExecutor` is the
    // one executor on which `pasteboard` may be used.
    ClipboardTextInsertion(platform::Pasteboard& pasteboard, platform::KeyboardEventPoster& events,
                           platform::Accessibility& accessibility, async::Executor& mainExecutor,
                           async::Executor& background, PasteKeyRules pasteKeyRules);

    [[nodiscard]] std::string identifier() const override { return identifierValue; }

    // Pastes `text` (UTF-8). An empty text changes nothing: neither the pasteboard nor the
    // target's selection.
    async::Task<void> insert(std::string text) override;

    // Reads the items and types in order until `snapshotTimeBudget` has passed on `clock`; a read
    // under way then ends as the pasteboard ends it, and nothing more is read. On the
    // pasteboard's executor.
    [[nodiscard]] static PasteboardSnapshot snapshotPasteboard(const platform::Pasteboard& pasteboard,
                                                               const async::Executor& clock);
    // Clears the pasteboard and writes the snapshot's items back, in order; an empty snapshot
    // leaves the pasteboard empty. On the pasteboard's executor.
    static void restorePasteboard(platform::Pasteboard& pasteboard, const PasteboardSnapshot& snapshot);

private:
    async::Task<void> insertInBackground(std::string text, std::vector<platform::PasteKeyRule> rules);
    // Posts the paste shortcut's key-down and key-up to the HID event tap and waits for their
    // delivery; fails with eventCreationFailed, posting nothing, when the source or an event
    // cannot be made, and with pasteNotDelivered when the keystroke did not arrive.
    async::Task<void> postPasteShortcut(std::string text, std::vector<platform::PasteKeyRule> rules);

    platform::Pasteboard& pasteboard_;
    platform::KeyboardEventPoster& events_;
    platform::Accessibility& accessibility_;
    async::Executor& mainExecutor_;
    async::Executor& background_;
    const PasteKeyRules pasteKeyRules_;
};

} // namespace orvane::insertion
