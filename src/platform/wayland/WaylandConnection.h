#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

namespace orvane::platform {

// A client connection to the session's Wayland compositor: the globals it offers and its
// (first) seat, the base that each Wayland adapter binds its protocols on.
//
// Threads: libwayland dispatches a connection's events on the thread that reads them; use one
// connection from one thread at a time.
class WaylandConnection {
public:
    // An object the compositor offers.
    struct Global {
        std::uint32_t name = 0;
        std::string interface;
        std::uint32_t version = 0;
    };

    // Connects to the compositor named `displayName`, or WAYLAND_DISPLAY's when empty, and learns
    // its globals and the seat's capabilities. Throws std::system_error with
    // WaylandError::displayUnavailable when none answers.
    explicit WaylandConnection(const std::string& displayName = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Whether the session is a Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says
    // wayland.
    [[nodiscard]] static bool isWaylandSession();

    [[nodiscard]] wl_display* display() const noexcept { return display_; }
    // The first seat the compositor offered; nullptr when it offers none.
    [[nodiscard]] wl_seat* seat() const noexcept { return seat_; }
    // Whether the seat has a keyboard now (wl_seat's capabilities, as of the last dispatch).
    [[nodiscard]] bool seatHasKeyboard() const noexcept;

    // The global offering `interface`, if the compositor offers it.
    [[nodiscard]] std::optional<Global> global(std::string_view interface) const;
    // Binds the global of `interface` at its offered version, at most `maximumVersion`; nullptr
    // when the compositor does not offer it. The caller owns the proxy.
    [[nodiscard]] void* bind(const wl_interface& interface, std::uint32_t maximumVersion);

    // Sends every request made so far and waits until the compositor has handled them,
    // dispatching the events that arrive meanwhile. Throws std::system_error with
    // WaylandError::connectionLost when the connection broke.
    void roundtrip();
    // Sends every request made so far, waiting while the socket is full. Throws as `roundtrip`.
    void flush();

private:
    static void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void withdraw(void* data, wl_registry* registry, std::uint32_t name);
    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void seatName(void* data, wl_seat* seat, const char* name);
    [[noreturn]] void fail() const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatCapabilities_ = 0;
    std::vector<Global> globals_;
};

} // namespace orvane::platform
