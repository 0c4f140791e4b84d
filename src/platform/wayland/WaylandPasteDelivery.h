#pragma once

#include "platform/KeyboardEventPoster.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orvane::platform {

class WaylandDataControlPasteboard;

// Posts keyboard events through another poster (the virtual keyboard of a wlroots compositor)
// and knows when a paste arrived. A Wayland virtual keyboard tells nothing of where its keys went,
// but a window that pastes reads the clipboard: so the paste shortcut counts as delivered once a
// client has read all of this process's clipboard contents after the shortcut went out, and as
// not delivered (KeyboardEventError::deliveryFailed) when nobody read it within `readLimit` of
// the keystroke, which leaves the text on the clipboard rather than putting the old contents
// back under a paste still to come. A window whose paste key types the text (PasteKey::type, by
// the rules of its app id) reads nothing: its delivery is the keys'.
//
// A clipboard manager that copies every new selection reads too; one that reads while the
// shortcut is on its way would count as the paste.
//
// Any thread, as the poster it wraps; the pasteboard and the poster must outlive it.
class WaylandPasteDelivery final : public KeyboardEventPoster {
public:
    static constexpr std::chrono::seconds readLimit{2};

    // The app id of the window that has the keyboard focus, for the paste-key rules; nullopt when
    // it cannot be told.
    using FocusedAppId = std::function<std::optional<std::string>()>;

    WaylandPasteDelivery(KeyboardEventPoster& keys, WaylandDataControlPasteboard& pasteboard, FocusedAppId focusedAppId);

    [[nodiscard]] std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID state) override;
    async::Task<KeyboardEventDelivery> postToProcess(KeyboardEventTarget target,
                                                     std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> post(EventTapLocation location,
                                            std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> postPaste(PasteShortcut shortcut) override;
    async::Task<void> whenHandled() override;

private:
    KeyboardEventPoster& keys_;
    WaylandDataControlPasteboard& pasteboard_;
    const FocusedAppId focusedAppId_;
};

} // namespace orvane::platform
