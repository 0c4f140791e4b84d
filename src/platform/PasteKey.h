#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// How an application takes pasted text.
enum class PasteKey {
    controlV,
    controlShiftV,
    shiftInsert,
    // The application has no paste key to press (xterm and urxvt paste only the primary
    // selection): the text is typed instead.
    type,
};

// The names of the keys in the settings: "control-v", "control-shift-v", "shift-insert", "type".
[[nodiscard]] std::string_view pasteKeyRawValue(PasteKey key) noexcept;
[[nodiscard]] std::optional<PasteKey> pasteKeyFromRawValue(std::string_view rawValue) noexcept;

// The paste key of the windows of one class (the class part of X11's WM_CLASS, or the
// application identifier a window system gives instead), compared without regard to case.
struct PasteKeyRule {
    std::string windowClass;
    PasteKey key = PasteKey::controlV;

    friend bool operator==(const PasteKeyRule&, const PasteKeyRule&) = default;
};

} // namespace orvane::platform
