#pragma once

#include <cstdint>
#include <optional>

namespace orvane::platform {

// A point of the desktop in the window server's pixels: the origin at the top-left corner of the
// desktop that all screens share, y growing downwards.
struct DesktopPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

// A rectangle of the desktop in the same coordinates, from its top-left corner (included) over
// `width` × `height` pixels.
struct DesktopRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const DesktopRect&, const DesktopRect&) = default;
};

// Where on the desktop the user works.
struct FocusLocation {
    // The frame of the window that has the keyboard focus, with what the window manager draws
    // around it; nullopt when no window has it, or it is off the screen (minimized) or is the
    // desktop itself.
    std::optional<DesktopRect> focusedWindowFrame;
    // The mouse pointer; nullopt when the window server does not tell where it is.
    std::optional<DesktopPoint> pointer;

    friend bool operator==(const FocusLocation&, const FocusLocation&) = default;
};

// Tells where the user works, so that the application's windows open on that screen.
//
// Any thread, and blocking: an answer costs a few round trips to the window server, so callers
// ask from a background executor, where a slow server holds up nothing else.
class FocusLocator {
public:
    virtual ~FocusLocator() = default;

    // The focused window's frame and the pointer as they are now; what cannot be read is left out.
    [[nodiscard]] virtual FocusLocation locateFocus() const = 0;

protected:
    FocusLocator() = default;
    FocusLocator(const FocusLocator&) = default;
    FocusLocator& operator=(const FocusLocator&) = default;
};

} // namespace orvane::platform
