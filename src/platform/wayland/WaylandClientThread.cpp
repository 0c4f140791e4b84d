/*
 * Owns one Wayland connection and a thread that alone reads and dispatches its events. Other
 * threads hand it work through call, which queues a Job under mutex_, writes to the eventfd to
 * wake the thread and blocks until the job is marked done. The registry callbacks keep globals_ in
 * step with the compositor, and the constructor's round trip fills it before the thread starts.
 * The thread loops: run queued jobs, prepare a read, poll the socket and eventfd, dispatch; any
 * failure marks the connection lost and fails every waiting job.
 */
#include "platform/wayland/WaylandClientThread.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace orvane::platform {

void WaylandClientThread::announce(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                   std::uint32_t version)
{
    // Records each announced global with its name, interface and version.
    static_cast<WaylandClientThread*>(data)->globals_.push_back({name, interface, version});
}

void WaylandClientThread::withdraw(void* data, wl_registry*, std::uint32_t name)
{
    // Removes the global with the withdrawn name; an unknown name removes nothing.
    std::erase_if(static_cast<WaylandClientThread*>(data)->globals_,
                  [name](const Global& global) { return global.name == name; });
}

WaylandClientThread::WaylandClientThread()
{
    static constexpr wl_registry_listener listener{&WaylandClientThread::announce, &WaylandClientThread::withdraw};
    display_ = wl_display_connect(nullptr);
    // When connecting leaves errno at zero, ENOENT is reported instead, so the error never reads
    // as success.
    if (!display_) throw std::system_error(errno ? errno : ENOENT, std::system_category(), "no Wayland compositor");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The round trip delivers the first announcements, so bind can find globals; on failure
    // everything made so far is released here, as no destructor runs for a throwing constructor.
    if (wake_ < 0 || wl_display_roundtrip(display_) < 0) {
        const int error = errno;
        if (wake_ >= 0) ::close(wake_);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
        throw std::system_error(error, std::system_category(), "the Wayland connection failed");
    }
    thread_ = std::thread([this] { run(); });
}

WaylandClientThread::~WaylandClientThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    // Wakes poll so the thread sees stopping_; the connection is torn down only after join.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void* WaylandClientThread::bind(const wl_interface& interface, std::uint32_t version) const
{
    const auto global = std::find_if(globals_.begin(), globals_.end(),
                                     [&](const Global& candidate) { return candidate.interface == interface.name; });
    if (global == globals_.end()) return nullptr;
    // Uses the first global with a matching interface at the lower of the two versions: asking for
    // 4 when 3 was announced binds 3.
    return wl_registry_bind(registry_, global->name, &interface, std::min(version, global->version));
}

void WaylandClientThread::call(const std::function<void()>& work)
{
    // On the client thread the work runs directly, as waiting for its own loop would never end.
    if (std::this_thread::get_id() == thread_.get_id()) {
        work();
        return;
    }
    // The job lives on this stack; the queue holds only its address, which stays valid because
    // this call waits until done is set.
    Job job{work, nullptr, false};
    {
        std::unique_lock lock(mutex_);
        if (lost_) throw std::system_error(std::make_error_code(std::errc::connection_aborted));
        jobs_.push_back(&job);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        finished_.wait(lock, [&] { return job.done; });
    }
    if (job.error) std::rethrow_exception(job.error);
}

void WaylandClientThread::roundTrip()
{
    call([this] {
        if (wl_display_roundtrip(display_) < 0) throw std::system_error(std::make_error_code(std::errc::connection_aborted));
    });
}

void WaylandClientThread::runJobs()
{
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        Job* job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        // The work runs without the lock, and any exception is carried back for the caller to
        // rethrow.
        try {
            job->work();
        } catch (...) {
            job->error = std::current_exception();
        }
        // Sends the job's requests before its caller resumes.
        wl_display_flush(display_);
        lock.lock();
        job->done = true;
        finished_.notify_all();
    }
}

void WaylandClientThread::lose()
{
    const std::lock_guard lock(mutex_);
    lost_ = true;
    for (Job* job : jobs_) {
        job->error = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_aborted)));
        job->done = true;
    }
    jobs_.clear();
    finished_.notify_all();
}

void WaylandClientThread::run()
{
    // Listeners write to other clients' pipes here (the clipboard's data): a reader that has gone
    // away must fail that write, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int connection = wl_display_get_fd(display_);
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        runJobs();
        // A read can be prepared only with no events queued, so pending ones are dispatched first.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) return lose();
        }
        // A full socket leaves requests unsent: wait until it can take them.
        const bool unsent = wl_display_flush(display_) < 0 && errno == EAGAIN;
        pollfd watched[2] = {{connection, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0}, {wake_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(display_);
            return lose();
        }
        // A prepared read must be either completed or cancelled; errors and hangups are read so
        // the failure surfaces.
        if (watched[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(display_) < 0) return lose();
        } else {
            wl_display_cancel_read(display_);
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Resets the counter so the next poll blocks; the jobs run at the top of the loop.
            [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
        }
        if (wl_display_dispatch_pending(display_) < 0) return lose();
    }
}

} // namespace orvane::platform
