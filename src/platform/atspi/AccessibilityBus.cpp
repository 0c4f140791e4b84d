#include "platform/atspi/AccessibilityBus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dbus/dbus.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace orvane::platform {

namespace {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

const char* nonEmptyEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// A private connection to the bus at `address`, registered with it (Hello); null when either
// fails.
Connection connect(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    Connection connection(dbus_connection_open_private(address.c_str(), &error));
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    // The library must not end the process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    if (!dbus_bus_register(connection.get(), &error)) {
        dbus_error_free(&error);
        return nullptr;
    }
    return connection;
}

// The address the accessibility bus launcher publishes on the X display.
std::optional<std::string> addressOnDisplay()
{
    if (!nonEmptyEnvironment("DISPLAY") || nonEmptyEnvironment("WAYLAND_DISPLAY")) return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const Atom property = XInternAtom(display, "AT_SPI_BUS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> address;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_STRING && format == 8 && data && count > 0) {
        address.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return address;
}

// The session bus's address as libdbus finds it without starting one.
std::optional<std::string> sessionBusAddress()
{
    if (const char* address = nonEmptyEnvironment("DBUS_SESSION_BUS_ADDRESS")) return std::string(address);
    const char* runtime = nonEmptyEnvironment("XDG_RUNTIME_DIR");
    if (!runtime) return std::nullopt;
    const auto socket = std::filesystem::path(runtime) / "bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    return "unix:path=" + socket.string();
}

// Asks the running org.a11y.Bus service for the accessibility bus's address.
std::optional<std::string> addressFromSessionBus(std::chrono::milliseconds limit)
{
    const auto sessionAddress = sessionBusAddress();
    if (!sessionAddress) return std::nullopt;
    const Connection session = connect(*sessionAddress);
    if (!session) return std::nullopt;
    const Message request(
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (!request) return std::nullopt;
    // A session without the service has no accessibility bus; activating it is not ours to do.
    dbus_message_set_auto_start(request.get(), FALSE);
    DBusError error;
    dbus_error_init(&error);
    const Message reply(dbus_connection_send_with_reply_and_block(session.get(), request.get(),
                                                                  static_cast<int>(limit.count()), &error));
    if (!reply) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    const char* address = nullptr;
    if (!dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) || !address ||
        !*address) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    return std::string(address);
}

} // namespace

std::optional<std::string> reachableAccessibilityBus(std::chrono::milliseconds limit)
{
    // The first place that names a bus is the one libatspi will use, reachable or not.
    std::optional<std::string> address;
    if (const char* fromEnvironment = nonEmptyEnvironment("AT_SPI_BUS_ADDRESS")) address = fromEnvironment;
    if (!address) address = addressOnDisplay();
    if (!address) address = addressFromSessionBus(limit);
    if (!address || !connect(*address)) return std::nullopt;
    return address;
}

} // namespace orvane::platform
