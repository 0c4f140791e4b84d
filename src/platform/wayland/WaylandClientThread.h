#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

namespace orvane::platform {

// A connection to the Wayland compositor whose events are handled on a thread of its own, so that
// the clipboard is served and the list of toplevels kept current whatever the main thread is
// doing. Objects made on the connection are used on that thread only: other threads hand their
// work to it with `call`, and listeners run there.
//
// Its users hold it shared and destroy their objects (with `call`) before they let go of it.
class WaylandClientThread {
public:
    // Connects to the compositor that WAYLAND_DISPLAY names and learns its globals. Throws
    // std::system_error when there is none or the connection fails.
    WaylandClientThread();
    // Stops the thread and disconnects.
    ~WaylandClientThread();
    WaylandClientThread(const WaylandClientThread&) = delete;
    WaylandClientThread& operator=(const WaylandClientThread&) = delete;

    // On the connection's thread: binds the first global of `interface` at the highest version it
    // offers up to `version`; nullptr when the compositor offers none.
    [[nodiscard]] void* bind(const wl_interface& interface, std::uint32_t version) const;

    // Runs `work` on the connection's thread and waits until it has run, rethrowing what it threw;
    // on that thread itself (in a listener), runs it at once. Throws std::system_error
    // (std::errc::connection_aborted) once the connection is lost.
    void call(const std::function<void()>& work);

    // Waits until the compositor has answered every request made before and the events it sent
    // before that answer have been handled. Not on the connection's thread.
    void roundTrip();

    // On the connection's thread: the connection.
    [[nodiscard]] wl_display* display() const noexcept { return display_; }

private:
    struct Global {
        std::uint32_t name = 0;
        std::string interface;
        std::uint32_t version = 0;
    };
    struct Job {
        std::function<void()> work;
        std::exception_ptr error;
        bool done = false;
    };

    void run();
    void runJobs();
    void lose();
    static void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void withdraw(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
    int wake_ = -1;

    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    bool lost_ = false;
    std::thread thread_;
};

} // namespace orvane::platform
