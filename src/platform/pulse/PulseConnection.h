#pragma once

#include "async/Published.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace orvane::platform {

// libpulse's error codes (pa_error_code_t) as std::error_code values, with pa_strerror's texts.
[[nodiscard]] const std::error_category& pulseErrorCategory() noexcept;
[[nodiscard]] std::error_code pulseError(int code) noexcept;

// One long-lived connection to the sound server (PulseAudio, or PipeWire's PulseAudio server)
// on a thread of its own, libpulse's threaded main loop. The device list, the microphone
// authorization and every capture share it, so no caller ever waits for a fresh connection.
//
// It connects at construction and never starts a server (no autospawn). When the server cannot
// be reached, or goes away, it tries again every `reconnectDelay` in the background; observers
// hear of every (re)connection and every loss, as well as of every change of the server's
// sources and of its defaults.
//
// The connection's thread runs every libpulse callback, with the main loop's lock held; it is
// also the capture's audio thread. Everything that touches libpulse objects from other threads
// holds a `Lock`.
class PulseConnection {
public:
    struct Options {
        // The server, in libpulse's notation ("unix:/run/user/1000/pulse/native",
        // "tcp:host:4713"); nothing means libpulse's own choice (PULSE_SERVER, client.conf, the
        // user's runtime folder).
        std::optional<std::string> server;
        std::string applicationName = "Orvane";
        std::chrono::milliseconds reconnectDelay{1000};
        // How long a query waits for the server, a connection in progress included.
        std::chrono::milliseconds requestTimeout{2000};
    };

    // What the server said about this client.
    enum class Admission {
        unknown,  // no answer yet, or (for one attempt) no server to ask
        accepted,
        refused,  // the server denied access (libpulse's "Access denied")
    };

    // A point in time on libpulse's monotonic clock, in microseconds.
    using Deadline = std::uint64_t;

    // Starts the thread and the first connection. Throws std::runtime_error when libpulse
    // cannot make its main loop.
    explicit PulseConnection(Options options);
    // With the default options.
    PulseConnection();
    // Closes the connection and ends the thread. Not from the connection's thread.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The server's latest decided answer: `accepted` from the first successful connection on
    // (kept while reconnecting after a loss), `refused` after a refusal, `unknown` before any.
    // Never waits.
    [[nodiscard]] Admission admission() const noexcept { return admission_.load(); }

    // Calls `answer` once, on any thread, with the server's answer to this client: at once while
    // connected; otherwise after an attempt made now (one in progress is awaited), `unknown` when
    // no server could be reached. A connection destroyed first answers `unknown`.
    void requestAdmission(std::function<void(Admission)> answer);

    // Calls `handler` on the connection's thread whenever the server's sources or its defaults
    // change, and when the connection is made or lost, until the subscription is destroyed:
    // never while this call or that destruction is running, never after the destruction has
    // returned. The handler must not call back into the connection's queries.
    [[nodiscard]] async::Subscription observeChanges(std::function<void()> handler);

    // What follows serves the adapters that talk to the server through this connection.

    // Holds the main loop's lock, which every libpulse object of this connection needs; on the
    // connection's own thread the lock is held already and this does nothing.
    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loop);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // On the connection's thread nothing may wait for the server.
        [[nodiscard]] bool onLoopThread() const noexcept { return onLoopThread_; }

    private:
        pa_threaded_mainloop* loop_;
        bool onLoopThread_;
    };
    [[nodiscard]] Lock lock() const { return Lock(loop_); }

    // Now plus the request timeout.
    [[nodiscard]] Deadline requestDeadline() const;

    // Under `lock`: the context once it is connected, waiting for a connection in progress until
    // `deadline`; null when there is none (or on the connection's thread, unless connected).
    [[nodiscard]] pa_context* readyContext(const Lock& lock, Deadline deadline);
    // Under `lock`: the context when it is connected now; never waits.
    [[nodiscard]] pa_context* connectedContext(const Lock& lock) const;

    // Under `lock`: waits until `operation` has finished and takes it over (null counts as a
    // failure). True when it completed; false when it failed, the connection was lost, or the
    // deadline passed (it is then cancelled, and its callback is not called any more).
    bool complete(const Lock& lock, pa_operation* operation, Deadline deadline);

    // Under `lock`: runs `job` on the connection's thread with the lock held and returns after
    // it; rethrows what it threw. On the connection's thread it runs at once.
    void runOnLoopThread(const Lock& lock, const std::function<void()>& job);

    // Wakes the waits above; libpulse callbacks of the adapters call it after each change.
    void signal() const;

private:
    class ChangeObservers;

    // Under the lock (libpulse's callbacks are written as lambdas inside these members).
    void connect();
    void contextStateChanged(pa_context* context);
    void releaseContext();
    void handleReady();
    void handleFailure(int error);
    void answerWaiters(Admission answer);
    [[nodiscard]] bool waitUntil(const Lock& lock, Deadline deadline, const std::function<bool()>& done);

    const Options options_;
    const std::shared_ptr<ChangeObservers> observers_;
    std::atomic<Admission> admission_{Admission::unknown};
    pa_threaded_mainloop* loop_ = nullptr;
    // The rest is guarded by the main loop's lock.
    pa_context* context_ = nullptr;
    // The state of `context_`: connected, or failed and waiting for the retry.
    bool ready_ = false;
    bool failed_ = false;
    pa_time_event* retryTimer_ = nullptr;
    std::vector<std::function<void(Admission)>> admissionWaiters_;
};

} // namespace orvane::platform
