#include "platform/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace orvane::platform {

namespace {

const QEvent::Type wakeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Lives on the GUI thread: receives the wake-up events posted from any thread and owns the timer.
class QtMainExecutor::Receiver final : public QObject {
public:
    explicit Receiver(QtMainExecutor& executor) : executor_(executor)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { executor_.runDueJobs(); });
    }

    bool event(QEvent* event) override
    {
        if (event->type() != wakeEventType) return QObject::event(event);
        executor_.runDueJobs();
        return true;
    }

    QTimer timer_;

private:
    QtMainExecutor& executor_;
};

QtMainExecutor::QtMainExecutor() : receiver_(std::make_unique<Receiver>(*this)) {}

QtMainExecutor::~QtMainExecutor()
{
    // Qt discards the wake-up events still posted to the receiver when it is destroyed.
    receiver_.reset();
    const std::lock_guard lock(mutex_);
    queue_.clear();
}

void QtMainExecutor::post(async::Job job)
{
    postDelayed(async::Duration::zero(), std::move(job));
}

void QtMainExecutor::postDelayed(async::Duration delay, async::Job job)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.push(async::Clock::now() + delay, std::move(job));
        wake = !std::exchange(wakePending_, true);
    }
    // The timer belongs to the GUI thread: a wake-up there runs what is due and re-arms it.
    if (wake) requestWake();
}

async::TimePoint QtMainExecutor::now() const
{
    return async::Clock::now();
}

std::size_t QtMainExecutor::runUntilIdle()
{
    std::size_t ran = 0;
    for (;;) {
        std::optional<async::Job> job;
        {
            const std::lock_guard lock(mutex_);
            job = queue_.popDue(async::Clock::now());
        }
        if (!job) return ran;
        (*job)();
        ++ran;
    }
}

void QtMainExecutor::requestWake()
{
    QCoreApplication::postEvent(receiver_.get(), new QEvent(wakeEventType));
}

void QtMainExecutor::runDueJobs()
{
    // Only what is due now: jobs posted meanwhile come with their own wake-up.
    const auto turn = async::Clock::now();
    {
        const std::lock_guard lock(mutex_);
        wakePending_ = false;
    }
    for (;;) {
        std::optional<async::Job> job;
        {
            const std::lock_guard lock(mutex_);
            job = queue_.popDue(turn);
        }
        if (!job) break;
        (*job)();
    }
    armTimer();
}

void QtMainExecutor::armTimer()
{
    std::optional<async::TimePoint> next;
    {
        const std::lock_guard lock(mutex_);
        next = queue_.nextDue();
    }
    if (!next) {
        receiver_->timer_.stop();
        return;
    }
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*next - async::Clock::now());
    receiver_->timer_.start(std::max(remaining, std::chrono::milliseconds::zero()));
}

} // namespace orvane::platform
