#pragma once

#include "platform/wayland/VirtualKeymap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

struct wl_keyboard;
struct zwp_virtual_keyboard_v1;

namespace orvane::platform {

class WaylandConnection;

// Types keystrokes through the compositor's virtual keyboard (zwp_virtual_keyboard_v1), with a
// keymap of its own for each batch of them (VirtualKeymap), and then gives the seat its keymap
// back.
//
// A Wayland client receives a keymap in the same stream as the keys, and reads each key with the
// keymap it received last before it: a batch's keys can never be read with another batch's
// keymap, however far the client falls behind. Each batch still waits until the compositor has
// handled it before the next keymap goes out, so that a compositor that handles the virtual
// keyboard's requests out of turn cannot mix them either.
//
// The seat's keymap is the one the compositor last announced to this client's wl_keyboard while
// it was not typing; a compositor that has no keyboard on the seat when the keyboard is made
// announces none, and the seat then gets a standard US keymap back (the keymap a compositor starts
// with when it is told nothing else).
//
// Blocking, on the connection's thread.
class WaylandVirtualKeyboard {
public:
    // Says whether to stop typing (checked before each keystroke).
    using StopRequested = std::function<bool()>;

    // Makes the virtual keyboard on the connection's seat. Throws std::system_error with
    // WaylandError::protocolUnavailable when the compositor has no seat or no virtual keyboards,
    // or refuses this client one.
    explicit WaylandVirtualKeyboard(WaylandConnection& connection);
    ~WaylandVirtualKeyboard();
    WaylandVirtualKeyboard(const WaylandVirtualKeyboard&) = delete;
    WaylandVirtualKeyboard& operator=(const WaylandVirtualKeyboard&) = delete;

    // Whether the compositor offers virtual keyboards.
    [[nodiscard]] static bool isOffered(const WaylandConnection& connection);

    // Types `strokes` in order, batch by batch, each pressed and released, and gives the seat
    // its keymap back; returns how many were typed (all of them unless `stop` said stop). Throws
    // std::system_error with WaylandError::connectionLost when the connection broke (how many
    // had been typed is then unknown).
    std::size_t type(std::span<const VirtualKeymap::Stroke> strokes, const StopRequested& stop);

    // Whether the seat's own keymap is known (else a US keymap is given back).
    [[nodiscard]] bool knowsSeatKeymap() const noexcept { return seatKeymap_.has_value(); }

private:
    static void keymapAnnounced(void* data, wl_keyboard* keyboard, std::uint32_t format, std::int32_t fd,
                                std::uint32_t size);
    void sendKeymap(const std::string& text);
    // The seat's keymap, or a US one.
    [[nodiscard]] std::string seatKeymap() const;

    WaylandConnection& connection_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    wl_keyboard* seatKeyboard_ = nullptr;
    std::optional<std::string> seatKeymap_;
    // While true, keymaps announced are this keyboard's own.
    bool typing_ = false;
};

} // namespace orvane::platform
