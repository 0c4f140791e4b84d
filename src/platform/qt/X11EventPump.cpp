/*
 * Keeps an X11Display's events processed on the GUI thread with two triggers. One is a read
 * notifier on the connection's descriptor. The other is the dispatcher's aboutToBlock signal,
 * which catches events that are already queued in memory and that the socket will not announce.
 * Both connections have the Watcher as context, so they end when it is destroyed.
 */
#include "platform/qt/X11EventPump.h"

#include "platform/x11/X11Display.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

namespace orvane::platform {

class X11EventPump::Watcher final : public QObject {
public:
    explicit Watcher(X11Display& display)
        : display_(display), notifier_(static_cast<qintptr>(display.fileDescriptor()), QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { display_.processPendingEvents(); });
        // With no dispatcher for this thread, only the socket notifier drives processing.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (display_.hasQueuedEvents()) display_.processPendingEvents();
            });
        }
        // Events may have arrived before the loop started watching.
        display_.processPendingEvents();
    }

private:
    X11Display& display_;
    QSocketNotifier notifier_;
};

X11EventPump::X11EventPump(X11Display& display) : watcher_(std::make_unique<Watcher>(display)) {}

X11EventPump::~X11EventPump() = default;

} // namespace orvane::platform
