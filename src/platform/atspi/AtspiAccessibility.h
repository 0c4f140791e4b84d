#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <chrono>
#include <memory>

namespace orvane::platform {

// The accessibility service of the Linux desktop, through AT-SPI 2 (libatspi).
//
// Trust: this process is trusted when it may post and watch keys, which on X11 asks nobody; the
// creator passes that answer in (isX11InputTrusted()).
//
// The focused element is followed from the focus events of the accessibility bus: the element
// that last gained the focused state. It is handed out only while its process owns the active
// window (focus that moves to an application without accessibility sends no event), while it is
// focused and editable, and when it offers the EditableText interface. Setting its selected
// text deletes the selection, if any, and inserts the text at the caret (then just after the
// inserted text).
//
// Without a session bus, without a running accessibility bus (neither is ever started here),
// without a focused element or without editable text there is no element, and insertion types.
// Many toolkits (Qt, Chromium) show their widgets on the bus only while the desktop's
// accessibility switch (org.a11y.Status IsEnabled) is on; this adapter leaves it as it is.
//
// libatspi runs on one thread of its own; calls from any thread are handed over to it and wait
// for its answer. Each call to another application waits at most `callLimit`, and a call that the
// thread does not take up within `handOverLimit` (it is still busy with another) is given up
// (no element; text not accepted). One instance per process: libatspi keeps its connection in
// process-wide state.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr std::chrono::milliseconds callLimit{1000};
    static constexpr std::chrono::milliseconds handOverLimit{2000};

    // Starts the accessibility thread, finds the accessibility bus and starts following the
    // focus; returns once that is done (or found impossible). `workspace` names the owner of the
    // active window, from the accessibility thread; it must outlive this object. Throws
    // std::logic_error when another instance exists.
    AtspiAccessibility(const Workspace& workspace, bool processTrusted);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    [[nodiscard]] bool isProcessTrusted() const override { return processTrusted_; }
    [[nodiscard]] std::unique_ptr<AccessibilityElement> focusedElement() override;

    // Whether the accessibility bus was reached and focus events arrive.
    [[nodiscard]] bool isFollowingFocus() const;

    class Loop;

private:
    const Workspace& workspace_;
    const bool processTrusted_;
    std::shared_ptr<Loop> loop_;
};

} // namespace orvane::platform
