/*
 * Keeps one libpulse context alive on a threaded main loop and lets other threads make bounded,
 * blocking requests through it. Construction runs the first connect under the loop lock and only
 * then starts the loop thread. From there the context's state callback sends READY to handleReady,
 * which subscribes to source and server events and answers admission waiters. It sends FAILED to
 * handleFailure, which records a refusal, answers waiters and arms a retry timer that calls
 * connect again. Callers take a Lock, then use readyContext, complete or runOnLoopThread; these
 * block in waitUntil or the loop's wait, woken by signal from callbacks, and waitUntil is also
 * bounded by a deadline timer.
 */
#include "platform/pulse/PulseConnection.h"

#include "platform/BundleIdentifier.h"

#include <pulse/pulseaudio.h>

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace orvane::platform {

namespace {

// Maps libpulse error codes to std::error_code; the text comes from pa_strerror.
class PulseErrorCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "pulse"; }
    [[nodiscard]] std::string message(int code) const override { return pa_strerror(code); }
};

// Only access and authentication-key errors count as a refusal; every other error code leaves the
// admission undecided.
bool isRefusal(int error)
{
    // The server read this client's credentials or cookie and turned it away.
    return error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY;
}

} // namespace

const std::error_category& pulseErrorCategory() noexcept
{
    // A function-local static gives one category object, so error codes made by separate calls
    // compare equal by category.
    static const PulseErrorCategory category;
    return category;
}

std::error_code pulseError(int code) noexcept
{
    return {code, pulseErrorCategory()};
}

// The change handlers. A recursive mutex is held while they run, so that a subscription ended
// on another thread waits for a running handler and one ended from inside a handler does not
// deadlock; the list is copied first, for the same reason.
class PulseConnection::ChangeObservers : public std::enable_shared_from_this<ChangeObservers> {
public:
    // Each entry is shared by the list and the returned subscription; ending the subscription
    // clears `active` under the mutex, so a notify already holding a snapshot skips that entry.
    async::Subscription add(std::function<void()> handler)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        {
            const std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        }
        return async::Subscription([self = shared_from_this(), entry] {
            const std::lock_guard lock(self->mutex_);
            entry->active = false;
            std::erase(self->entries_, entry);
        });
    }

    void notify()
    {
        const std::lock_guard lock(mutex_);
        // Entries ended while this loop runs stay in the snapshot but have `active` cleared, so
        // they are skipped instead of called.
        const auto snapshot = entries_;
        for (const auto& entry : snapshot)
            if (entry->active) entry->handler();
    }

private:
    struct Entry {
        std::function<void()> handler;
        bool active;
    };
    std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

PulseConnection::Lock::Lock(pa_threaded_mainloop* loop)
    : loop_(loop), onLoopThread_(pa_threaded_mainloop_in_thread(loop) != 0)
{
    if (!onLoopThread_) pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    if (!onLoopThread_) pa_threaded_mainloop_unlock(loop_);
}

// Connecting before the loop thread starts means no callback can run until
// pa_threaded_mainloop_start; if the start fails, the context and loop are released here because a
// throwing constructor never reaches the destructor.
PulseConnection::PulseConnection(Options options)
    : options_(std::move(options)), observers_(std::make_shared<ChangeObservers>())
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw std::runtime_error("libpulse cannot create its main loop");
    pa_threaded_mainloop_set_name(loop_, "orvane-pulse");
    {
        const Lock held(loop_);
        connect();
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        {
            const Lock held(loop_);
            releaseContext();
        }
        pa_threaded_mainloop_free(loop_);
        throw std::runtime_error("libpulse cannot start its main loop");
    }
}

PulseConnection::PulseConnection() : PulseConnection(Options{}) {}

// Waiters are taken out under the lock but answered only after the loop has stopped and been
// freed, so their callbacks run without the lock and after the loop thread has ended.
PulseConnection::~PulseConnection()
{
    std::vector<std::function<void(Admission)>> waiters;
    {
        const Lock held(loop_);
        releaseContext();
        if (retryTimer_) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
            api->time_free(retryTimer_);
        }
        waiters = std::exchange(admissionWaiters_, {});
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    for (auto& answer : waiters) answer(Admission::unknown);
}

// While ready it answers at once, outside the lock; otherwise the answer is queued for
// answerWaiters, called from handleReady, handleFailure, a failed connect, or the destructor.
void PulseConnection::requestAdmission(std::function<void(Admission)> answer)
{
    {
        const Lock held(loop_);
        if (!ready_) {
            admissionWaiters_.push_back(std::move(answer));
            // A connection in progress answers by itself; otherwise ask now instead of at the
            // next retry.
            if (!context_ || failed_) {
                // Restarting with a null time disables the pending retry, since connect runs right
                // now instead.
                if (retryTimer_) pa_threaded_mainloop_get_api(loop_)->time_restart(retryTimer_, nullptr);
                connect();
            }
            return;
        }
    }
    answer(Admission::accepted);
}

async::Subscription PulseConnection::observeChanges(std::function<void()> handler)
{
    return observers_->add(std::move(handler));
}

PulseConnection::Deadline PulseConnection::requestDeadline() const
{
    // Example: a requestTimeout of 2000 ms adds 2,000,000 µs to pa_rtclock_now.
    return pa_rtclock_now() + static_cast<Deadline>(std::chrono::microseconds(options_.requestTimeout).count());
}

// The wait ends once the attempt settles either way or there is no context; only a ready context
// is returned, so a failure or a timeout gives null.
pa_context* PulseConnection::readyContext(const Lock& lock, Deadline deadline)
{
    (void)waitUntil(lock, deadline, [this] { return ready_ || failed_ || !context_; });
    return ready_ ? context_ : nullptr;
}

pa_context* PulseConnection::connectedContext(const Lock&) const
{
    return ready_ ? context_ : nullptr;
}

// The state callback signals the loop so waitUntil re-checks; it is removed before the unref, and
// an operation still running at the deadline is cancelled.
bool PulseConnection::complete(const Lock& lock, pa_operation* operation, Deadline deadline)
{
    if (!operation) return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, this);
    (void)waitUntil(lock, deadline, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const pa_operation_state_t state = pa_operation_get_state(operation);
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    if (state == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    // Only DONE counts: a cancelled operation and a timeout both give false.
    return state == PA_OPERATION_DONE;
}

// The Call record lives on the caller's stack; the deferred event frees itself before running the
// job, so it fires once, and `done` is set only after the job or its exception has finished.
void PulseConnection::runOnLoopThread(const Lock& lock, const std::function<void()>& job)
{
    if (lock.onLoopThread()) {
        job();
        return;
    }
    struct Call {
        const std::function<void()>* job;
        const PulseConnection* connection;
        bool done = false;
        std::exception_ptr error;
    } call{&job, this, false, nullptr};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    api->defer_new(
        api,
        [](pa_mainloop_api* loopApi, pa_defer_event* event, void* userdata) {
            auto& running = *static_cast<Call*>(userdata);
            loopApi->defer_free(event);
            try {
                (*running.job)();
            } catch (...) {
                running.error = std::current_exception();
            }
            running.done = true;
            running.connection->signal();
        },
        &call);
    // Waiting releases the lock, so the loop's thread can run the job.
    while (!call.done) pa_threaded_mainloop_wait(loop_);
    // The job's exception crosses threads in an exception_ptr and is rethrown here, on the
    // caller's thread.
    if (call.error) std::rethrow_exception(call.error);
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(loop_, 0);
}

// Every attempt starts from a fresh context; releaseContext also clears ready_ and failed_, so no
// state from an earlier attempt carries into this one.
void PulseConnection::connect()
{
    releaseContext();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, options_.applicationName.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, std::string(bundleIdentifier).c_str());
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), options_.applicationName.c_str(),
                                            properties);
    pa_proplist_free(properties);
    if (!context_) {
        // Out of memory: nothing to retry with.
        failed_ = true;
        answerWaiters(Admission::unknown);
        return;
    }
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* self) { static_cast<PulseConnection*>(self)->contextStateChanged(context); },
        this);
    // Without a server option libpulse picks the server itself; PA_CONTEXT_NOAUTOSPAWN keeps it
    // from starting one.
    const char* server = options_.server ? options_.server->c_str() : nullptr;
    // A failure found at once may already have been reported through the state callback.
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && !failed_)
        handleFailure(pa_context_errno(context_));
}

// The identity check drops callbacks of a context that is no longer current; signal runs on every
// state change so a readyContext wait re-checks ready_ and failed_.
void PulseConnection::contextStateChanged(pa_context* context)
{
    if (context != context_) return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        handleReady();
        break;
    case PA_CONTEXT_FAILED:
        // The failed_ guard keeps a failure that connect already handled from being handled a
        // second time.
        if (!failed_) handleFailure(pa_context_errno(context));
        break;
    default:
        break;
    }
    signal();
}

// Callbacks are cleared before disconnecting so the state change the disconnect causes reaches
// neither contextStateChanged nor the observers.
void PulseConnection::releaseContext()
{
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    ready_ = false;
    failed_ = false;
}

void PulseConnection::handleReady()
{
    ready_ = true;
    admission_ = Admission::accepted;
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
            static_cast<PulseConnection*>(self)->observers_->notify();
        },
        this);
    // Server events are subscribed too, since a change of the default source arrives as one.
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // The subscribe result is not awaited: the reference is dropped at once and events arrive
    // through the subscribe callback.
    if (pa_operation* subscribing = pa_context_subscribe(context_, mask, nullptr, nullptr))
        pa_operation_unref(subscribing);
    answerWaiters(Admission::accepted);
    // The sources may differ from what was read while there was no connection.
    observers_->notify();
}

// Example: PA_ERR_CONNECTIONREFUSED answers waiters `unknown` and leaves admission_ as it was, so
// an earlier `accepted` stays; PA_ERR_ACCESS sets and answers `refused`.
void PulseConnection::handleFailure(int error)
{
    const bool wasReady = std::exchange(ready_, false);
    failed_ = true;
    // An unreachable server decides nothing: the last answer stands.
    const Admission answer = isRefusal(error) ? Admission::refused : Admission::unknown;
    if (answer == Admission::refused) admission_ = answer;
    answerWaiters(answer);

    // With the default reconnectDelay of 1000 ms the retry is due at pa_rtclock_now plus 1,000,000
    // µs.
    const auto due = pa_rtclock_now() +
                     static_cast<pa_usec_t>(std::chrono::microseconds(options_.reconnectDelay).count());
    // One timer serves every later failure; restarting it moves its due time instead of adding a
    // second timer.
    if (retryTimer_) {
        pa_context_rttime_restart(context_, retryTimer_, due);
    } else {
        retryTimer_ = pa_context_rttime_new(
            context_, due,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                // The timer stays allocated (disabled) for the next failure.
                static_cast<PulseConnection*>(self)->connect();
            },
            this);
    }
    // Observers hear of a loss only when the connection had been ready; a failed attempt while
    // reconnecting stays silent.
    if (wasReady) observers_->notify();
}

// The list is swapped out before any call, so a waiter that asks again is queued for the next
// answer instead of into the list being run.
void PulseConnection::answerWaiters(Admission answer)
{
    for (auto& waiter : std::exchange(admissionWaiters_, {})) waiter(answer);
}

// Returns at once when already done, on the loop thread, where waiting would stall the loop that
// must deliver the answer, and without a context to hang the timer on. Otherwise it sleeps on the
// loop's condition, which releases the lock, until `done` holds or the deadline timer rang; each
// signal wakes it for a re-check.
bool PulseConnection::waitUntil(const Lock& lock, Deadline deadline, const std::function<bool()>& done)
{
    if (done()) return true;
    if (lock.onLoopThread() || !context_) return false;
    struct Alarm {
        const PulseConnection* connection;
        bool rang = false;
    } alarm{this, false};
    pa_time_event* timer = pa_context_rttime_new(
        context_, deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto& ringing = *static_cast<Alarm*>(userdata);
            ringing.rang = true;
            ringing.connection->signal();
        },
        &alarm);
    while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
    // The timer is freed however the wait ended, before `alarm` goes out of scope.
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return done();
}

} // namespace orvane::platform
