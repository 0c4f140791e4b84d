#pragma once

#include "async/Published.h"
#include "platform/Pasteboard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane::platform {

class WaylandClientThread;

// The general pasteboard on a wlroots compositor, through the data-control protocol, which lets a
// client read and set the seat's selection (the clipboard) without a focused window. Like the X11
// clipboard it holds at most one item: writing several merges them into one (a later item's type
// replaces an earlier one's), and `clearContents` unsets the selection. The change count counts
// every selection the compositor announces, this process's own included.
//
// What this process writes is served from its memory, on the connection's thread, for as long as
// it stays the selection (`ownsContents`). Each read by another client is written to that
// client's pipe within `sendLimit` (a reader that takes no more is cut off) and counted once all
// of it went out: a paste into a window is such a read, which is how a paste is known to have
// arrived (see WaylandPasteDelivery).
//
// Reading another client's data waits up to `readLimit`; an owner that does not deliver in time
// makes the clipboard unreadable (no types, no data) until it changes hands, so a hung owner costs
// one wait, not one per type.
//
// Any thread. Throws std::system_error (std::errc::operation_not_supported) when the compositor
// offers no data-control or no seat; calls throw std::system_error once the connection is lost.
class WaylandDataControlPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds readLimit{500};
    static constexpr std::chrono::milliseconds sendLimit{1000};

    explicit WaylandDataControlPasteboard(std::shared_ptr<WaylandClientThread> connection);
    WaylandDataControlPasteboard(const WaylandDataControlPasteboard&) = delete;
    WaylandDataControlPasteboard& operator=(const WaylandDataControlPasteboard&) = delete;
    ~WaylandDataControlPasteboard() override;

    [[nodiscard]] std::int64_t changeCount() const override;
    [[nodiscard]] std::size_t itemCount() const override;
    [[nodiscard]] std::vector<std::string> types(std::size_t index) const override;
    [[nodiscard]] std::optional<Data> data(std::size_t index, std::string_view type) const override;
    void clearContents() override;
    void setString(std::string_view text) override;
    void writeItems(const std::vector<Item>& items) override;

    // Whether what this process wrote last is still the selection.
    [[nodiscard]] bool ownsContents() const;

    // Calls `observer` on the connection's thread each time another client has been handed all
    // it asked for of this process's contents. The subscription must end before the pasteboard.
    [[nodiscard]] async::Subscription observeCompletedSends(std::function<void()> observer);

private:
    struct State;

    std::shared_ptr<WaylandClientThread> connection_;
    std::unique_ptr<State> state_;
};

} // namespace orvane::platform
