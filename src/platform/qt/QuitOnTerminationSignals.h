#pragma once

#include <memory>

namespace orvane::platform {

// Makes SIGINT, SIGTERM and SIGHUP end the Qt event loop (QCoreApplication::quit) instead of
// the process, so that everything is torn down in order: grabs and borrowed keys given back.
// The signal handler only writes to a pipe that the GUI thread watches. One at a time; create it
// on the GUI thread after the QCoreApplication. The former handlers come back when it goes away.
class QuitOnTerminationSignals {
public:
    QuitOnTerminationSignals();
    ~QuitOnTerminationSignals();
    QuitOnTerminationSignals(const QuitOnTerminationSignals&) = delete;
    QuitOnTerminationSignals& operator=(const QuitOnTerminationSignals&) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace orvane::platform
