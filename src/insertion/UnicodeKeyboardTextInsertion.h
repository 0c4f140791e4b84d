#pragma once

#include "async/Executor.h"
#include "platform/Accessibility.h"
#include "platform/InputMethodSwitch.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/Workspace.h"
#include "speech/TextInsertionMethod.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::insertion {

// Streaming timing's insertion: puts text where the keyboard focus is without touching the
// pasteboard. It first asks the focused element, through the accessibility service, to replace
// its selection with the text; when the element does not take it, it types the text as keyboard
// events that carry Unicode strings instead of key codes, in chunks of at most 20 UTF-16 units.
// Every event carries `platform::ownEventMarker`, so the program's own shortcut monitor ignores
// it.
//
// An input method that composes (a Japanese one in hiragana) would turn the keys into other text:
// for the length of a text typed as keys it is switched to direct input, and back once the window
// has handled the keys and `inputMethodCatchUp` has passed, or at once when typing is cancelled.
//
// All chunks of one text are posted together and awaited until the window system has them: the
// poster keeps them in order and paces them for the window, and a text is never reported
// inserted while its keys are still held back (behind a modifier the user holds). An element that
// does not answer the accessibility request in time may still take the text later, so that text
// is never typed as keys as well.
//
// `insert` is called from tasks on the main thread; the work, accessibility calls and posting
// included, runs on the background executor, and the caller resumes on its own executor.
// Fails with TextInsertionError::accessibilityPermissionDenied when the process is not
// trusted (nothing is asked or posted), TextInsertionError::eventCreationFailed when the event
// source or an event cannot be made (nothing is posted), TextInsertionError::deliveryFailed when
// the keys could not be typed (the part before stays typed), or the cancellation error when the
// calling task is cancelled while typing (the keys not yet typed are withdrawn).
class UnicodeKeyboardTextInsertion final : public speech::TextInsertionMethod {
public:
    static constexpr const char* identifierValue = "unicode-keyboard-events";
    // The longest Unicode string put on one key event, in UTF-16 code units.
    static constexpr std::size_t maximumChunkLength = 20;
    // The key of every event; the Unicode string replaces the character it would produce.
    static constexpr std::uint16_t virtualKeyCode = 0;

    // How long after the window has handled its keys a typed text may still be on its way through
    // the input method: the application hands each key to it and acts on its answer later.
    static constexpr std::chrono::milliseconds inputMethodCatchUp{50};

    // The services and the executor must outlive the insertion and its calls; without an input
    // method switch, keys are typed into whatever input method there is.
    UnicodeKeyboardTextInsertion(platform::Accessibility& accessibility, platform::KeyboardEventPoster& events,
                                 const platform::Workspace& workspace, async::Executor& background,
                                 platform::InputMethodSwitch* inputMethod = nullptr);

    [[nodiscard]] std::string identifier() const override { return identifierValue; }

    // Inserts `text` (UTF-8) into the frontmost application. An empty text changes nothing: not
    // even a selection is replaced. An accessibility answer that came too late fails with
    // TextInsertionError::deliveryFailed: the text is not typed again.
    async::Task<void> insert(std::string text) override;

    // As `insert`, with the keys typed only while the target's window has the focus; returns
    // what did not go in (the rest after a change of focus, or the whole text after a late
    // accessibility answer).
    async::Task<std::string> insertInto(std::string text, platform::KeyboardEventTarget target) override;

    // `text` cut into chunks of at most `limit` UTF-16 code units, in order, none empty, whose
    // concatenation is `text`. Chunks end between characters (grapheme clusters); only a
    // character longer than `limit` by itself (a very long emoji or combining sequence) is cut,
    // between its code points, and then shares no chunk with other characters. Throws
    // std::invalid_argument for a limit below 2, which could not hold every code point.
    [[nodiscard]] static std::vector<std::string> chunks(std::string_view text, std::size_t limit);

private:
    // Returns the text that did not go in.
    async::Task<std::string> insertInBackground(std::string text, std::optional<platform::KeyboardEventTarget> target);
    // The keyboard path; returns the text that did not go in because the target lost the focus.
    async::Task<std::string> typeText(std::string text, std::optional<platform::KeyboardEventTarget> target);

    platform::Accessibility& accessibility_;
    platform::KeyboardEventPoster& events_;
    const platform::Workspace& workspace_;
    async::Executor& background_;
    platform::InputMethodSwitch* inputMethod_;
};

} // namespace orvane::insertion
