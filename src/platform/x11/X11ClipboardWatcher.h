#pragma once

#include "async/Published.h"

#include <chrono>
#include <cstdint>

namespace orvane::platform {

class X11Display;

// Watches the CLIPBOARD selection of an X server: counts every change of its owner, this
// process's changes included (XFIXES selection events: a new owner, also the same client taking
// it again for new contents, an owner's window destroyed, an owner's client gone), and asks the
// owner whether it answers at all before anyone waits on it for data.
//
// Uses `display` on its thread; whoever reads the display's events (its event pump) keeps the
// count current between calls. The display must outlive the watcher.
class X11ClipboardWatcher {
public:
    // Throws std::system_error(X11Error::extensionUnavailable) when the server lacks XFIXES.
    explicit X11ClipboardWatcher(X11Display& display);
    X11ClipboardWatcher(const X11ClipboardWatcher&) = delete;
    X11ClipboardWatcher& operator=(const X11ClipboardWatcher&) = delete;
    ~X11ClipboardWatcher();

    // The changes seen so far. Makes a round trip first, so that every change the server made
    // before the call (by any client) is counted.
    [[nodiscard]] std::int64_t changeCount();

    // Whether some client owns the clipboard.
    [[nodiscard]] bool hasOwner();

    // Asks the clipboard's owner for its list of targets and waits up to `limit` for its answer.
    // True when it answered (whatever it answered), or when nobody owns the clipboard; false when
    // the owner stayed silent (hung, or too busy to serve a paste).
    [[nodiscard]] bool ownerAnswers(std::chrono::milliseconds limit);

private:
    X11Display& display_;
    unsigned long window_ = 0;
    unsigned long clipboard_ = 0;
    int fixesEventBase_ = 0;
    std::int64_t changes_ = 0;
    async::Subscription listening_;
};

} // namespace orvane::platform
