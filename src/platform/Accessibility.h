#pragma once

#include <memory>
#include <string_view>

namespace orvane::platform {

// What came of asking an element to change its text.
enum class TextChangeOutcome {
    accepted,
    // Nothing changed: the element has no editable text, refused the change or has gone away.
    refused,
    // The answer did not come in time: the application may still make the change.
    unknown,
};

// A user-interface element of some application, reached through the accessibility service. The
// element may go away at any time; operations on it then fail.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // Replaces the element's selected text with `text` (UTF-8), or inserts it at the caret when
    // nothing is selected.
    virtual TextChangeOutcome setSelectedText(std::string_view text) = 0;

protected:
    AccessibilityElement() = default;
    AccessibilityElement(const AccessibilityElement&) = delete;
    AccessibilityElement& operator=(const AccessibilityElement&) = delete;
};

// The accessibility service: whether this process may act on other applications, and the
// element that has the keyboard focus anywhere on the desktop.
//
// Threads: any thread, including an element's operations. Calls may block while the service and
// the focused application answer, so callers make them from a background executor, never the
// main thread; adapters bound every wait and run the service's library on the thread it needs
// (libatspi on one thread of its own), handing each call over and waiting for its answer.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process is trusted to post keyboard events into other applications and to
    // change their elements, asking nobody and showing no prompt.
    [[nodiscard]] virtual bool isProcessTrusted() const = 0;

    // The element that has the keyboard focus, system-wide; nullptr when it cannot be read or
    // nothing has the focus.
    [[nodiscard]] virtual std::unique_ptr<AccessibilityElement> focusedElement() = 0;

protected:
    Accessibility() = default;
    Accessibility(const Accessibility&) = default;
    Accessibility& operator=(const Accessibility&) = default;
};

} // namespace orvane::platform
