#pragma once

#include "platform/InputMethodSwitch.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {

// Where the input methods of the session are found, and where a global switch is recorded.
struct InputMethodLocations {
    // The session bus (fcitx5's controller is on it); nullopt: none is named, so none is looked for.
    std::optional<std::string> sessionBus;
    // IBus's own bus when named outright (IBUS_ADDRESS), else the file in which the IBus daemon of
    // this display writes its address.
    std::optional<std::string> ibusAddress;
    std::filesystem::path ibusAddressFile;
    // Records the IBus engine that a switch replaced until it is put back; nullopt: no private
    // runtime folder, so IBus (whose switch is global) is not switched.
    std::optional<std::filesystem::path> stateFile;

    // From this process's environment: DBUS_SESSION_BUS_ADDRESS, IBUS_ADDRESS, DISPLAY, the
    // machine id, the configuration folder and XDG_RUNTIME_DIR, as IBus's clients find them.
    [[nodiscard]] static InputMethodLocations fromEnvironment();
};

// Switches IBus and fcitx5 to direct input over D-Bus (GDBus), looking only at buses and names
// that exist: it never calls a name that has no owner, so it starts nothing.
//
// fcitx5 keeps an input method per input context: its controller turns the focused context to
// its keyboard layout and back (Deactivate, Activate). IBus's engine is global by default: the
// hold sets an XKB engine and then the user's engine again, and records the user's engine in
// `stateFile` first, so that a process that died while holding puts it back at the next start
// (the constructor does). Neither framework tells whether the user has a composition open: the
// switch ends it as the framework does when the user switches (IBus's Mozc commits it, fcitx5's
// discards it).
class DBusInputMethodSwitch final : public InputMethodSwitch {
public:
    // How long one call to an input method is waited for: a framework on a busy machine may take
    // a good while to answer.
    static constexpr std::chrono::milliseconds callTimeout{2000};

    // Puts back an IBus engine that a hold of a process that ended left switched.
    explicit DBusInputMethodSwitch(InputMethodLocations locations);
    ~DBusInputMethodSwitch() override;

    [[nodiscard]] std::unique_ptr<DirectInputHold> holdDirectInput() override;

private:
    struct Buses;
    [[nodiscard]] std::unique_ptr<DirectInputHold> holdFcitx5();
    [[nodiscard]] std::unique_ptr<DirectInputHold> holdIBus();
    void restoreRecordedIBusEngine();

    InputMethodLocations locations_;
    std::unique_ptr<Buses> buses_;
};

} // namespace orvane::platform
