#pragma once

#include <functional>
#include <memory>

namespace orvane::platform {

// Turns SIGINT, SIGTERM and SIGHUP into a call of `onSignal` on the GUI thread instead of the end
// of the process, so that the program can wind down in order (end the event loop, give back
// grabs and borrowed keys). The signal handler only writes to a pipe that the GUI thread
// watches. One at a time; create it on the GUI thread after the QCoreApplication. The former
// handlers come back when it goes away.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace orvane::platform
