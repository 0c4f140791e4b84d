/*
 * The CLIPBOARD selection is watched through XFIXES: a hidden 1x1 window subscribes to owner
 * changes, and a display listener counts each matching event into changes_. changeCount first
 * syncs with the server, so the count includes every change sent before the call. ownerAnswers
 * sends a TARGETS request to the current owner and waits up to a time limit for the reply.
 */
#include "platform/x11/X11ClipboardWatcher.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Error.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <system_error>

namespace orvane::platform {

X11ClipboardWatcher::X11ClipboardWatcher(X11Display& display) : display_(display)
{
    Display* connection = display.handle();
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XFixesQueryVersion also tells the server which version this client speaks, which XFIXES
    // needs before its other requests.
    if (!XFixesQueryExtension(connection, &fixesEventBase_, &errorBase) || !XFixesQueryVersion(connection, &major, &minor)) {
        throw std::system_error(X11Error::extensionUnavailable, "the X server has no XFIXES extension");
    }
    clipboard_ = XInternAtom(connection, "CLIPBOARD", False);
    // A window of its own receives the selection events and the answers to its requests.
    window_ = XCreateSimpleWindow(connection, display.rootWindow(), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(connection, window_, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    listening_ = display.addListener([this](XEvent& event) {
        // XFIXES events arrive with types offset by the extension's event base, so this compares
        // against the base returned by the query above.
        if (event.type == fixesEventBase_ + XFixesSelectionNotify &&
            reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).selection == clipboard_) {
            ++changes_;
        }
    });
    // The round trip makes the server apply the subscription before the constructor returns.
    XSync(connection, False);
}

X11ClipboardWatcher::~X11ClipboardWatcher()
{
    XDestroyWindow(display_.handle(), window_);
    XFlush(display_.handle());
}

std::int64_t X11ClipboardWatcher::changeCount()
{
    // Every event sent before this round trip is now in hand, and processPendingEvents runs the
    // listener on them.
    XSync(display_.handle(), False);
    display_.processPendingEvents();
    return changes_;
}

bool X11ClipboardWatcher::hasOwner()
{
    return XGetSelectionOwner(display_.handle(), clipboard_) != None;
}

bool X11ClipboardWatcher::ownerAnswers(std::chrono::milliseconds limit)
{
    Display* connection = display_.handle();
    if (XGetSelectionOwner(connection, clipboard_) == None) return true;
    // A window for this one request: an answer to an earlier request that came too late goes to
    // a window that is gone, and cannot be taken for this one's.
    const Window requestor = XCreateSimpleWindow(connection, display_.rootWindow(), 0, 0, 1, 1, 0, 0, 0);
    const Atom targets = XInternAtom(connection, "TARGETS", False);
    const Atom property = XInternAtom(connection, "_ORVANE_CLIPBOARD_PROBE", False);
    XConvertSelection(connection, clipboard_, targets, property, requestor, CurrentTime);
    XFlush(connection);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(connection, requestor, SelectionNotify, &event)) {
            answered = true;
            break;
        }
        // The time left is rounded up, so a remainder under a millisecond still waits 1 ms instead
        // of polling with a zero timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{display_.fileDescriptor(), POLLIN, 0};
        // Wakes when the server sends anything; XCheckTypedWindowEvent then reads it in.
        (void)::poll(&readable, 1, static_cast<int>(left.count()));
        // This moves what the socket holds into Xlib's queue, where the next
        // XCheckTypedWindowEvent looks.
        XEventsQueued(connection, QueuedAfterReading);
    }
    XDestroyWindow(connection, requestor);
    XFlush(connection);
    return answered;
}

} // namespace orvane::platform
