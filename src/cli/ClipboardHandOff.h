#pragma once

#include <optional>
#include <sys/types.h>

namespace orvane::platform {
class QtPasteboard;
}

namespace orvane::cli {

// An X selection lives only as long as the client that owns it, but a subcommand that leaves
// text on the clipboard (the pasted text, or the user's contents it put back) ends right after.
// So it works in a child process, and the command the user started returns as soon as the child
// reports that the work is done, with its exit code, while the child stays behind in the
// background and serves the clipboard until another client owns it, as clipboard tools do.
//
// Create it before any thread starts: it forks. Without a session bus it also makes sure that
// none is started on the side (libdbus's autolaunch), since such a bus would hold the
// command's output open.
// Without a session bus, libdbus (which Qt's desktop integration uses) starts one on the side
// ("autolaunch"), and that bus keeps the command's output open long after the command returned,
// so that a reader waiting for its end waits for ever. Call before any thread starts and before
// Qt's GUI application: where no session bus exists, connections to one then fail at once.
void preventSessionBusAutolaunch();

class ClipboardHandOff {
public:
    // Forks; throws std::system_error when that fails.
    ClipboardHandOff();
    ClipboardHandOff(const ClipboardHandOff&) = delete;
    ClipboardHandOff& operator=(const ClipboardHandOff&) = delete;
    ~ClipboardHandOff();

    // In the parent: waits until the child reports (or ends) and gives its exit code, which the
    // command returns. A terminating signal meanwhile is passed on to the child. In the child:
    // nullopt at once; the child does the work.
    [[nodiscard]] std::optional<int> waitInParent();

    // In the child, once the work is done: flushes what it printed, hands `exitCode` to the
    // waiting parent and leaves the terminal (standard input and output on /dev/null, a session
    // of its own).
    void report(int exitCode);

    // In the child, on the GUI thread, after `report`: runs the event loop for as long as this
    // process owns the clipboard, so that its contents can still be pasted.
    static void serveWhileOwned(const platform::QtPasteboard& pasteboard);

private:
    pid_t child_ = -1;
    int channel_ = -1;
};

} // namespace orvane::cli
