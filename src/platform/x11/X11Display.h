#pragma once

#include "async/Published.h"
#include "base/ListenerList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Xlib's own types, declared here so that users of this header need not include Xlib (whose macros
// clash with Qt and the standard library).
struct _XDisplay;
union _XEvent;

namespace orvane::platform {

// One connection to the X server for the keyboard adapters, with the extensions they use
// (XInputExtension 2.1 or later, XTEST, XKEYBOARD). One thread at a time: the adapters use theirs
// on the main thread and code on other threads hops there (or keeps a connection of its own
// behind a lock). Xlib itself is thread-safe, which lets a watchdog thread send the one request
// that cannot wait for the main thread (thawing a keyboard that the connection's grab froze).
//
// Events are read on the main thread: the event loop watches `fileDescriptor()` and calls
// `processPendingEvents()`, which hands every event to the listeners (generic events with their
// extension data loaded). An X error is never fatal: the process-wide error handler records it
// for the request that caused it, and `checked` turns it into a failure of that call.
class X11Display {
public:
    using Listener = std::function<void(_XEvent& event)>;

    // Connects to `name`, or to DISPLAY when it is empty. Throws std::system_error with
    // X11Error::displayUnavailable or X11Error::extensionUnavailable.
    explicit X11Display(const std::string& name = {});
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    [[nodiscard]] _XDisplay* handle() const noexcept { return display_; }
    [[nodiscard]] unsigned long rootWindow() const noexcept;
    [[nodiscard]] int fileDescriptor() const noexcept;
    // The major opcode of XInputExtension, which its generic events carry.
    [[nodiscard]] int inputExtensionOpcode() const noexcept { return inputOpcode_; }
    // The first event number of XKEYBOARD.
    [[nodiscard]] int keyboardExtensionEventBase() const noexcept { return keyboardEventBase_; }

    // Calls `listener` with every event read from now on, until the subscription ends. Listeners
    // may subscribe and unsubscribe while events are handed out.
    [[nodiscard]] async::Subscription addListener(Listener listener);

    // Reads every event that has arrived and hands each to the listeners, in order.
    void processPendingEvents();
    // Whether events were read from the connection (during a round trip) and wait to be handed
    // out; the connection's descriptor does not announce them.
    [[nodiscard]] bool hasQueuedEvents() const;
    // Sends the requests written so far without waiting for their outcome.
    void flush();

    // Makes the requests written by `requests`, waits until the server has handled them, and
    // throws std::system_error(X11Error::requestFailed) naming `what` when one of them failed.
    void checked(std::string_view what, const std::function<void()>& requests);

private:
    struct RecordedError;
    static int handleError(_XDisplay* display, void* event);
    void record(const RecordedError& error);

    _XDisplay* display_ = nullptr;
    int inputOpcode_ = 0;
    int keyboardEventBase_ = 0;
    std::vector<RecordedError> errors_;
    base::ListenerList<_XEvent&> listeners_;
};

} // namespace orvane::platform
