#include "platform/ime/DBusInputMethodSwitch.h"

#include <gio/gio.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::platform {

namespace {

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

constexpr const char* fcitx5Name = "org.fcitx.Fcitx5";
constexpr const char* fcitx5Path = "/controller";
constexpr const char* fcitx5Controller = "org.fcitx.Fcitx.Controller1";
// Controller1.State: the focused context's input method is not its group's first (a keyboard
// layout) but one of the others.
constexpr int fcitx5Active = 2;

constexpr const char* ibusName = "org.freedesktop.IBus";
constexpr const char* ibusPath = "/org/freedesktop/IBus";

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

Connection connect(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return Connection(connection);
}

// The reply of a call, nullptr when it failed or took longer than the timeout. Takes `parameters`
// (floating) whatever happens.
Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
             const char* method, GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, destination, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(DBusInputMethodSwitch::callTimeout.count()), nullptr, &error);
    if (error) g_error_free(error);
    return Variant(reply);
}

// What IBus says of an engine: its name, and the keyboard layout it types on ("default": the
// desktop's own).
struct IBusEngine {
    std::string name;
    std::string layout;
};

// The engine IBus types with; nullopt when IBus does not answer (or has no engine).
std::optional<IBusEngine> globalEngine(GDBusConnection* ibus)
{
    const Variant reply = call(ibus, ibusName, ibusPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", ibusName, "GlobalEngine"), "(v)");
    if (!reply) return std::nullopt;
    // A serialized IBusEngineDesc, in as many variants as it came:
    // ("IBusEngineDesc", {}, name, long name, description, language, license, author, icon,
    // layout, ...).
    Variant description(g_variant_get_child_value(reply.get(), 0));
    while (description && g_variant_is_of_type(description.get(), G_VARIANT_TYPE_VARIANT))
        description.reset(g_variant_get_variant(description.get()));
    if (!description || !g_variant_is_of_type(description.get(), G_VARIANT_TYPE_TUPLE) ||
        g_variant_n_children(description.get()) < 10)
        return std::nullopt;
    const auto text = [&](std::size_t index) {
        const Variant child(g_variant_get_child_value(description.get(), index));
        if (!g_variant_is_of_type(child.get(), G_VARIANT_TYPE_STRING)) return std::string();
        return std::string(g_variant_get_string(child.get(), nullptr));
    };
    return IBusEngine{text(2), text(9)};
}

std::optional<std::string> globalEngineName(GDBusConnection* ibus)
{
    const auto engine = globalEngine(ibus);
    return engine ? std::optional(engine->name) : std::nullopt;
}

bool setGlobalEngine(GDBusConnection* ibus, const std::string& engine)
{
    return call(ibus, ibusName, ibusPath, ibusName, "SetGlobalEngine", g_variant_new("(s)", engine.c_str()), nullptr) !=
           nullptr;
}

// IBus's XKB engines pass keys through as the layout types them.
bool composes(const IBusEngine& engine)
{
    return !startsWith(engine.name, "xkb:");
}

// The XKB engine that stands in for a composing one: a desktop with a panel sets the keyboard to
// the engine's layout, so the Japanese layout's for an engine made for the Japanese keyboard, else
// the US layout's (the layout of Mozc and most engines is "default", and the panel keeps that).
std::string directEngineFor(const IBusEngine& engine)
{
    return engine.layout == "jp" ? "xkb:jp::jpn" : "xkb:us::eng";
}

std::string machineId()
{
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (std::getline(file, id) && !id.empty()) return id;
    }
    return {};
}

bool processRuns(long pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The address an IBus daemon wrote to `file`, when that daemon still runs.
std::optional<std::string> ibusAddressIn(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::string line;
    std::optional<std::string> address;
    long pid = 0;
    while (std::getline(stream, line)) {
        if (startsWith(line, "IBUS_ADDRESS=")) address = line.substr(std::string_view("IBUS_ADDRESS=").size());
        if (startsWith(line, "IBUS_DAEMON_PID=")) pid = std::strtol(line.c_str() + 16, nullptr, 10);
    }
    if (!address || address->empty() || !processRuns(pid)) return std::nullopt;
    return address;
}

// The record of a switched IBus engine: the user's engine, then the one put in its place.
struct IBusRecord {
    std::string userEngine;
    std::string directEngine;
};

std::optional<IBusRecord> readRecord(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    IBusRecord record;
    if (!std::getline(stream, record.userEngine) || !std::getline(stream, record.directEngine)) return std::nullopt;
    return record;
}

bool writeRecord(const std::filesystem::path& file, const IBusRecord& record)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    const std::filesystem::path part = file.string() + ".part";
    {
        std::ofstream stream(part, std::ios::trunc);
        stream << record.userEngine << '\n' << record.directEngine << '\n';
        stream.flush();
        if (!stream) return false;
    }
    std::filesystem::rename(part, file, error);
    return !error;
}

class Fcitx5Hold final : public DirectInputHold {
public:
    Fcitx5Hold(GDBusConnection* bus, std::string owner) : bus_(bus), owner_(std::move(owner)) {}
    ~Fcitx5Hold() override
    {
        call(bus_, owner_.c_str(), fcitx5Path, fcitx5Controller, "Activate", nullptr, nullptr);
    }

private:
    GDBusConnection* bus_;
    std::string owner_;
};

class IBusHold final : public DirectInputHold {
public:
    IBusHold(GDBusConnection* ibus, IBusRecord record, std::filesystem::path stateFile)
        : ibus_(ibus), record_(std::move(record)), stateFile_(std::move(stateFile))
    {
    }
    ~IBusHold() override
    {
        // The user may have chosen another engine meanwhile: that one stays.
        if (globalEngineName(ibus_) == record_.directEngine && !setGlobalEngine(ibus_, record_.userEngine)) return;
        std::error_code ignored;
        std::filesystem::remove(stateFile_, ignored);
    }

private:
    GDBusConnection* ibus_;
    IBusRecord record_;
    std::filesystem::path stateFile_;
};

} // namespace

InputMethodLocations InputMethodLocations::fromEnvironment()
{
    InputMethodLocations locations;
    if (const std::string session = environment("DBUS_SESSION_BUS_ADDRESS"); !session.empty())
        locations.sessionBus = session;
    if (const std::string ibus = environment("IBUS_ADDRESS"); !ibus.empty()) locations.ibusAddress = ibus;

    // As IBus names it: <machine id>-<host, "unix" for a local display>-<display number>.
    std::string display = environment("DISPLAY");
    std::string host = "unix";
    std::string number = "0";
    if (const auto colon = display.rfind(':'); colon != std::string::npos) {
        if (colon > 0) host = display.substr(0, colon);
        number = display.substr(colon + 1);
        number = number.substr(0, number.find('.'));
    }
    std::filesystem::path config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.is_relative()) config = std::filesystem::path(environment("HOME")) / ".config";
    locations.ibusAddressFile = config / "ibus" / "bus" / (machineId() + "-" + host + "-" + number);

    if (const std::filesystem::path runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.is_absolute())
        locations.stateFile = runtime / "app.orvane.Orvane" / "ibus-engine";
    return locations;
}

// The connections, kept between holds while their peers stay.
struct DBusInputMethodSwitch::Buses {
    Connection session;
    std::string ibusAddress;
    Connection ibus;
};

DBusInputMethodSwitch::DBusInputMethodSwitch(InputMethodLocations locations)
    : locations_(std::move(locations)), buses_(std::make_unique<Buses>())
{
    restoreRecordedIBusEngine();
}

DBusInputMethodSwitch::~DBusInputMethodSwitch() = default;

std::unique_ptr<DirectInputHold> DBusInputMethodSwitch::holdDirectInput()
{
    if (auto hold = holdFcitx5()) return hold;
    return holdIBus();
}

std::unique_ptr<DirectInputHold> DBusInputMethodSwitch::holdFcitx5()
{
    if (!locations_.sessionBus) return nullptr;
    if (!buses_->session || g_dbus_connection_is_closed(buses_->session.get()))
        buses_->session = connect(*locations_.sessionBus);
    GDBusConnection* bus = buses_->session.get();
    if (!bus) return nullptr;
    // Only a running fcitx5 is asked: a call to its well-known name could start one.
    const Variant owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", g_variant_new("(s)", fcitx5Name), "(s)");
    if (!owner) return nullptr;
    const char* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    const std::string ownerName = unique;

    const Variant state = call(bus, ownerName.c_str(), fcitx5Path, fcitx5Controller, "State", nullptr, "(i)");
    if (!state) return nullptr;
    int value = 0;
    g_variant_get(state.get(), "(i)", &value);
    if (value != fcitx5Active) return nullptr;
    const Variant current =
        call(bus, ownerName.c_str(), fcitx5Path, fcitx5Controller, "CurrentInputMethod", nullptr, "(s)");
    if (current) {
        const char* name = nullptr;
        g_variant_get(current.get(), "(&s)", &name);
        // A second keyboard layout composes nothing.
        if (startsWith(name, "keyboard-")) return nullptr;
    }
    // A call that timed out may still be carried out: the hold switches back either way.
    call(bus, ownerName.c_str(), fcitx5Path, fcitx5Controller, "Deactivate", nullptr, nullptr);
    return std::make_unique<Fcitx5Hold>(bus, ownerName);
}

std::unique_ptr<DirectInputHold> DBusInputMethodSwitch::holdIBus()
{
    // The switch is global: without a record to put it back from after a crash, it is not made.
    if (!locations_.stateFile) return nullptr;
    const auto address = locations_.ibusAddress ? locations_.ibusAddress : ibusAddressIn(locations_.ibusAddressFile);
    if (!address) return nullptr;
    if (!buses_->ibus || buses_->ibusAddress != *address || g_dbus_connection_is_closed(buses_->ibus.get())) {
        buses_->ibus = connect(*address);
        buses_->ibusAddress = *address;
    }
    GDBusConnection* ibus = buses_->ibus.get();
    if (!ibus) return nullptr;
    const auto engine = globalEngine(ibus);
    if (!engine || !composes(*engine)) return nullptr;
    IBusRecord record{engine->name, directEngineFor(*engine)};
    if (!writeRecord(*locations_.stateFile, record)) return nullptr;
    // A call that timed out may still be carried out: the hold switches back either way.
    setGlobalEngine(ibus, record.directEngine);
    return std::make_unique<IBusHold>(ibus, std::move(record), *locations_.stateFile);
}

void DBusInputMethodSwitch::restoreRecordedIBusEngine()
{
    if (!locations_.stateFile) return;
    const auto record = readRecord(*locations_.stateFile);
    if (!record) return;
    const auto address = locations_.ibusAddress ? locations_.ibusAddress : ibusAddressIn(locations_.ibusAddressFile);
    if (address) {
        const Connection ibus = connect(*address);
        // A restarted IBus, or an engine the user chose since, is left as it is.
        if (ibus && globalEngineName(ibus.get()) == record->directEngine)
            setGlobalEngine(ibus.get(), record->userEngine);
    }
    std::error_code ignored;
    std::filesystem::remove(*locations_.stateFile, ignored);
}

} // namespace orvane::platform
