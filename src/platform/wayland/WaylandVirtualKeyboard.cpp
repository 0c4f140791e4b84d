/*
 * Drives a virtual keyboard of the compositor's seat. The constructor needs a seat and the
 * virtual-keyboard manager, creates the keyboard and, when the seat has a keyboard, listens for
 * that keymap so it can be put back. type() sends strokes in batches: each batch first gets a
 * keymap built by VirtualKeymap, then press and release pairs with the modifiers it needs, then a
 * round trip; at the end the seat's keymap, or a US one, goes back. keymapAnnounced records
 * keymaps only while not typing.
 */
#include "platform/wayland/WaylandVirtualKeyboard.h"

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandError.h"

#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <memory>
#include <system_error>

namespace orvane::platform {

namespace {

// How many keystrokes go out before the requests are flushed: keeps the client's buffer of
// requests from filling while a long batch is written.
constexpr std::size_t strokesPerFlush = 64;

// Milliseconds on one clock, as the protocol asks of all key requests of a keyboard.
std::uint32_t timestamp()
{
    // Cast keeps the low 32 bits, so the value wraps after 2^32 milliseconds; one steady clock
    // keeps the values of one keyboard from going backwards short of that.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A standard US keymap, written out by xkbcommon; nullopt when the XKB data is missing.
std::optional<std::string> usKeymap()
{
    // Each unique_ptr frees its xkbcommon object on every return path.
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                           &xkb_context_unref);
    if (!context) return std::nullopt;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap) return std::nullopt;
    // xkb_keymap_get_as_string hands over a malloc'd string, hence std::free as deleter.
    const std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(),
                                                                                    XKB_KEYMAP_FORMAT_TEXT_V1),
                                                           &std::free);
    if (!text) return std::nullopt;
    return std::string(text.get());
}

} // namespace

WaylandVirtualKeyboard::WaylandVirtualKeyboard(WaylandConnection& connection) : connection_(connection)
{
    // Checked first, so nothing is bound when the compositor has no seat.
    if (connection.seat() == nullptr)
        throw std::system_error(WaylandError::protocolUnavailable, "the Wayland compositor has no seat");
    auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection.bind(zwp_virtual_keyboard_manager_v1_interface, 1));
    if (manager == nullptr)
        throw std::system_error(WaylandError::protocolUnavailable, "the Wayland compositor offers no virtual keyboard");
    // A keyboard of the seat is told the seat's keymap at once, and again whenever it changes.
    if (connection.seatHasKeyboard()) {
        static const wl_keyboard_listener listener{
            .keymap = &WaylandVirtualKeyboard::keymapAnnounced,
            .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
            .key = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
            .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t) {},
            .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
        };
        // The listener is in place before the round trip below, which then delivers the seat's
        // current keymap to keymapAnnounced.
        seatKeyboard_ = wl_seat_get_keyboard(connection.seat());
        wl_keyboard_add_listener(seatKeyboard_, &listener, this);
    }
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, connection.seat());
    // The manager is needed only to create this one keyboard.
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    try {
        // The round trip brings out a refusal as an error here instead of at the first key.
        connection.roundtrip();
    } catch (const std::system_error&) {
        // A compositor that refuses the keyboard ends the connection over the protocol error.
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (seatKeyboard_ != nullptr) wl_keyboard_destroy(seatKeyboard_);
        throw std::system_error(WaylandError::protocolUnavailable,
                                "the Wayland compositor refuses this program a virtual keyboard");
    }
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard()
{
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (seatKeyboard_ != nullptr) wl_keyboard_destroy(seatKeyboard_);
    // Flushes so the destroy requests reach the compositor even if no later request would send
    // them.
    wl_display_flush(connection_.display());
}

bool WaylandVirtualKeyboard::isOffered(const WaylandConnection& connection)
{
    // Checks the advertised global without binding anything.
    return connection.seat() != nullptr && connection.global(zwp_virtual_keyboard_manager_v1_interface.name);
}

std::size_t WaylandVirtualKeyboard::type(std::span<const VirtualKeymap::Stroke> strokes, const StopRequested& stop)
{
    // Keymaps announced until now are the seat's own.
    connection_.roundtrip();
    typing_ = true;
    std::size_t typed = 0;
    bool stopped = false;
    // Each batch holds no more distinct keysyms than VirtualKeymap has keys, and each gets its own
    // keymap.
    for (const VirtualKeymap::Batch& batch : VirtualKeymap::batches(strokes, VirtualKeymap::keys().size())) {
        sendKeymap(VirtualKeymap::text(batch.keysyms));
        std::uint32_t held = 0;
        for (std::size_t i = batch.first; i < batch.first + batch.strokes; ++i) {
            // Checked before each stroke: what was already sent stays counted, and the rest of
            // this batch and every later batch are skipped.
            if (stop && stop()) {
                stopped = true;
                break;
            }
            const VirtualKeymap::Stroke& stroke = strokes[i];
            // Modifiers are sent only when they change: strokes with Shift, Shift, then none send
            // Shift once and zero once.
            if (stroke.modifiers != held) {
                held = stroke.modifiers;
                zwp_virtual_keyboard_v1_modifiers(keyboard_, held, 0, 0, 0);
            }
            const std::uint32_t key = VirtualKeymap::keyOf(batch, stroke.keysym);
            zwp_virtual_keyboard_v1_key(keyboard_, timestamp(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard_, timestamp(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
            // typed counts across batches, so the flush comes after every 64th stroke of the whole
            // call.
            if (++typed % strokesPerFlush == 0) connection_.flush();
        }
        // Released before the next keymap goes out, so each batch starts with no modifiers held.
        if (held != 0) zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
        // Waits until the compositor has processed this batch's requests before the next keymap
        // replaces the current one.
        connection_.roundtrip();
        if (stopped) break;
    }
    // Runs after a stop as well, so the seat gets its keymap back either way.
    sendKeymap(seatKeymap());
    connection_.roundtrip();
    typing_ = false;
    // Less than strokes.size() when stopped.
    return typed;
}

void WaylandVirtualKeyboard::keymapAnnounced(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                                             std::uint32_t size)
{
    auto& self = *static_cast<WaylandVirtualKeyboard*>(data);
    // Keymaps sent while typing are ignored, as are other formats and empty sizes; the descriptor
    // is closed in every case.
    if (!self.typing_ && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            const char* text = static_cast<const char*>(mapped);
            // The size counts the terminating NUL.
            self.seatKeymap_.emplace(text, ::strnlen(text, size));
            ::munmap(mapped, size);
        }
    }
    ::close(fd);
}

void WaylandVirtualKeyboard::sendKeymap(const std::string& text)
{
    // MFD_CLOEXEC keeps the descriptor from being inherited across exec.
    const int fd = ::memfd_create("orvane-keymap", MFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::system_category(), "memfd_create");
    // The compositor maps the file and reads the keymap up to its NUL.
    const std::size_t size = text.size() + 1;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, text.c_str() + written, size - written);
        // A write interrupted by a signal is simply retried.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::system_category(), "writing a keymap");
        }
        written += static_cast<std::size_t>(count);
    }
    // The size given includes the NUL written above.
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    // The request has its own copy of the descriptor.
    ::close(fd);
}

std::string WaylandVirtualKeyboard::seatKeymap() const
{
    // Returns a copy of the seat keymap last announced outside typing.
    if (seatKeymap_) return *seatKeymap_;
    // Built once on first use; without XKB data it falls back to the text VirtualKeymap builds for
    // no keysyms.
    static const std::string standard = usKeymap().value_or(VirtualKeymap::text({}));
    return standard;
}

} // namespace orvane::platform
