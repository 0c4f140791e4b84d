#include "platform/wayland/WaylandConnection.h"

#include "platform/wayland/WaylandError.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <system_error>

namespace orvane::platform {

namespace {

// The seat's interface version the adapters rely on: capabilities and name events.
constexpr std::uint32_t seatVersion = 2;

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

WaylandConnection::WaylandConnection(const std::string& displayName)
    : display_(wl_display_connect(displayName.empty() ? nullptr : displayName.c_str()))
{
    if (display_ == nullptr)
        throw std::system_error(WaylandError::displayUnavailable, "no Wayland compositor answers");
    static const wl_registry_listener registryListener{&WaylandConnection::announce, &WaylandConnection::withdraw};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    try {
        // The first answer names the globals (and binds the seat), the second the seat's
        // capabilities.
        roundtrip();
        roundtrip();
    } catch (...) {
        if (seat_ != nullptr) wl_seat_destroy(seat_);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
        throw std::system_error(WaylandError::displayUnavailable, "the Wayland compositor does not answer");
    }
}

WaylandConnection::~WaylandConnection()
{
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool WaylandConnection::isWaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return isSet("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland");
}

bool WaylandConnection::seatHasKeyboard() const noexcept
{
    return (seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}

std::optional<WaylandConnection::Global> WaylandConnection::global(std::string_view interface) const
{
    const auto found = std::find_if(globals_.begin(), globals_.end(),
                                    [&](const Global& candidate) { return candidate.interface == interface; });
    if (found == globals_.end()) return std::nullopt;
    return *found;
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t maximumVersion)
{
    const auto offered = global(interface.name);
    if (!offered) return nullptr;
    return wl_registry_bind(registry_, offered->name, &interface, std::min(offered->version, maximumVersion));
}

void WaylandConnection::roundtrip()
{
    if (wl_display_roundtrip(display_) < 0) fail();
}

void WaylandConnection::flush()
{
    while (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) fail();
        pollfd writable{wl_display_get_fd(display_), POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) fail();
    }
}

void WaylandConnection::fail() const
{
    throw std::system_error(WaylandError::connectionLost,
                            "the Wayland connection broke (" + std::system_category().message(
                                                                   wl_display_get_error(display_)) + ")");
}

void WaylandConnection::announce(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                 std::uint32_t version)
{
    auto& self = *static_cast<WaylandConnection*>(data);
    self.globals_.push_back({name, interface, version});
    if (self.seat_ != nullptr || std::string_view(interface) != wl_seat_interface.name) return;
    static const wl_seat_listener seatListener{&WaylandConnection::capabilities, &WaylandConnection::seatName};
    self.seat_ = static_cast<wl_seat*>(
        wl_registry_bind(self.registry_, name, &wl_seat_interface, std::min(version, seatVersion)));
    wl_seat_add_listener(self.seat_, &seatListener, &self);
}

void WaylandConnection::withdraw(void* data, wl_registry*, std::uint32_t name)
{
    auto& globals = static_cast<WaylandConnection*>(data)->globals_;
    std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

void WaylandConnection::capabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    static_cast<WaylandConnection*>(data)->seatCapabilities_ = capabilities;
}

void WaylandConnection::seatName(void*, wl_seat*, const char*) {}

} // namespace orvane::platform
