#pragma once

#include "platform/Pasteboard.h"
#include "platform/qt/X11EventPump.h"
#include "platform/x11/X11ClipboardWatcher.h"
#include "platform/x11/X11Display.h"

#include <chrono>

namespace orvane::platform {

// The general pasteboard on X11: the CLIPBOARD selection, read and written through Qt's
// clipboard. It holds at most one item (an X selection offers one set of targets): whatever
// owns the clipboard is that item, its types the data formats Qt reads from the owner, without
// the X11 bookkeeping targets (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS, DELETE, ...).
// Writing several items merges them into that one (a later item's type replaces an earlier
// one's); `clearContents` gives the clipboard up, so an emptied clipboard has no owner. The
// change count counts every change of the owner, this process's own writes included.
//
// Reading waits for the owner to deliver. The owner is first asked whether it answers at all
// (within `ownerResponseLimit`); an owner that stays silent, or takes longer than that for one
// read, makes the clipboard unreadable (no types, no data) until it changes hands, so a hung
// owner costs one wait, not one per type. That one read may last as long as Qt waits for a
// delivery (5 seconds in its xcb clipboard, a constant Qt offers no way to change): an owner that
// answers the question and then stalls on its data costs that once.
//
// An X selection lives as long as its owner: what this process writes can be pasted while the
// process runs (`ownsContents` tells whether it still owns the clipboard).
//
// GUI thread only. Create it after the QGuiApplication (Qt's xcb platform), which must outlive
// it; it opens an X connection of its own (DISPLAY) to watch the clipboard. Throws
// std::system_error (X11Error) when that connection fails or the server lacks XFIXES.
class QtPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds ownerResponseLimit{500};

    QtPasteboard();
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;
    ~QtPasteboard() override;

    [[nodiscard]] std::int64_t changeCount() const override;
    [[nodiscard]] std::size_t itemCount() const override;
    [[nodiscard]] std::vector<std::string> types(std::size_t index) const override;
    [[nodiscard]] std::optional<Data> data(std::size_t index, std::string_view type) const override;
    void clearContents() override;
    void setString(std::string_view text) override;
    void writeItems(const std::vector<Item>& items) override;

    // Whether this process owns the clipboard: what it wrote last can still be pasted.
    [[nodiscard]] bool ownsContents() const;

    // Whether `type` is one of the X11 bookkeeping targets rather than data.
    [[nodiscard]] static bool isBookkeepingType(std::string_view type);

private:
    // Whether the current owner's data may be read: asks a new owner once, and remembers an owner
    // that stayed silent or was slow.
    [[nodiscard]] bool ownerIsReadable() const;
    // Notes that one read of the current owner took `elapsed`.
    void noteReadTime(std::chrono::steady_clock::duration elapsed) const;

    mutable X11Display display_;
    X11EventPump pump_{display_};
    mutable X11ClipboardWatcher watcher_{display_};
    // The change count at which the owner was last asked, and whether it answered.
    mutable std::optional<std::int64_t> askedAt_;
    mutable bool answered_ = false;
};

} // namespace orvane::platform
