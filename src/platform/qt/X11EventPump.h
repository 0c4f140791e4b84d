#pragma once

#include <memory>

class QSocketNotifier;

namespace orvane::platform {

class X11Display;

// Reads the X11 connection's events on the Qt GUI thread: whenever the connection's socket has
// data, and whenever the event loop is about to wait while Xlib holds events it read during a
// round trip (which the socket no longer announces). Create it on the GUI thread; the display
// must outlive it.
class X11EventPump {
public:
    explicit X11EventPump(X11Display& display);
    ~X11EventPump();
    X11EventPump(const X11EventPump&) = delete;
    X11EventPump& operator=(const X11EventPump&) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace orvane::platform
