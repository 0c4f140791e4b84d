#pragma once

// Reading window properties and the window tree with Xlib, for the X11 adapters' own sources
// (this header brings in Xlib, whose macros clash with Qt and the standard library).
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace orvane::platform::x11 {

// The items of a 32-bit property of type `type` (CARDINAL, WINDOW, ATOM, ...), at most `limit`
// of them; empty when the window lacks the property or it has another type or format.
[[nodiscard]] std::vector<unsigned long> longProperty(Display* display, Window window, Atom property, Atom type,
                                                      long limit = 4096);

// The first item of such a property.
[[nodiscard]] std::optional<unsigned long> firstLongProperty(Display* display, Window window, Atom property,
                                                             Atom type);

// The child of the root window that contains `window`; None when the window has gone.
[[nodiscard]] Window topLevelOf(Display* display, Window root, Window window);

} // namespace orvane::platform::x11
