/*
 * Sources and tokens share one CancellationState guarded by its mutex, and registrations add
 * numbered callbacks to its list. requestCancellation sets the flag once and runs the callbacks
 * one by one outside the lock. A registration's destructor either removes its pending entry or,
 * while its callback runs on another thread, waits on callbackDone. Cancellation surfaces as
 * std::system_error with operation_canceled, which isCancellation recognises.
 */
#include "async/Cancellation.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvane::async {

namespace detail {

class CancellationState {
public:
    std::mutex mutex;
    std::condition_variable callbackDone;
    bool requested = false;
    struct Entry {
        std::uint64_t id;
        std::function<void()> callback;
    };
    std::list<Entry> entries;
    // Ids start at 1, so a runningId of 0 means no callback is running.
    std::uint64_t nextId = 1;
    std::uint64_t runningId = 0;
    // Lets a destructor tell a callback destroying its own registration (same thread, must not
    // wait) from one running elsewhere.
    std::thread::id runningThread;
};

} // namespace detail

bool CancellationToken::isCancellationRequested() const noexcept
{
    // A default token has no state and never reports a request.
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->requested;
}

void CancellationToken::throwIfCancellationRequested() const
{
    if (isCancellationRequested()) throwCancellation();
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

bool CancellationSource::isCancellationRequested() const noexcept
{
    return token().isCancellationRequested();
}

void CancellationSource::requestCancellation() const
{
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.requested) return;
    s.requested = true;
    // Entries leave the list one at a time, so a registration destroyed meanwhile on another
    // thread still finds (and removes) its entry and is never called afterwards.
    while (!s.entries.empty()) {
        auto entry = std::move(s.entries.front());
        s.entries.pop_front();
        s.runningId = entry.id;
        s.runningThread = std::this_thread::get_id();
        // Unlocked while the callback runs, so it can register, destroy registrations or query the
        // token on the non-recursive mutex.
        lock.unlock();
        entry.callback();
        lock.lock();
        s.runningId = 0;
        s.callbackDone.notify_all();
    }
}

CancellationRegistration::CancellationRegistration(const CancellationToken& token, std::function<void()> callback)
{
    // Default token: nothing is stored, the callback never runs and the destructor does nothing.
    if (!token.state_) return;
    {
        std::lock_guard lock(token.state_->mutex);
        if (!token.state_->requested) {
            state_ = token.state_;
            id_ = state_->nextId++;
            state_->entries.push_back({id_, std::move(callback)});
            return;
        }
    }
    // Already requested: no entry is kept, so state_ stays null, and the call happens after the
    // lock is released.
    callback();
}

CancellationRegistration::~CancellationRegistration()
{
    if (!state_) return;
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
        if (it->id == id_) {
            s.entries.erase(it);
            return;
        }
    }
    // Not in the list means the callback already ran or is running now; only the latter case, on
    // another thread, waits.
    if (s.runningId == id_ && s.runningThread != std::this_thread::get_id())
        s.callbackDone.wait(lock, [&] { return s.runningId != id_; });
}

std::error_code cancellationErrorCode() noexcept
{
    return std::make_error_code(std::errc::operation_canceled);
}

void throwCancellation()
{
    throw std::system_error(cancellationErrorCode());
}

bool isCancellation(const std::exception_ptr& error) noexcept
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        return e.code() == std::errc::operation_canceled;
    } catch (...) {
        return false;
    }
}

} // namespace orvane::async
