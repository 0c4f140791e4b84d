#pragma once

#include <filesystem>
#include <istream>
#include <optional>

namespace orvane::platform {

// Whether the user asked the desktop to reduce motion (animations), from the desktop's own
// setting: GNOME's "enable-animations" (org.gnome.desktop.interface, which several other
// desktops use too) when its schema is installed, else KDE's AnimationDurationFactor of 0 in
// kdeglobals. False when no desktop says. Reads the settings afresh at every call; any thread.
[[nodiscard]] bool desktopPrefersReducedMotion();

// KDE's answer from the text of a kdeglobals file: true when [KDE] AnimationDurationFactor is 0,
// false when it is another number, nullopt when the file does not set it.
[[nodiscard]] std::optional<bool> kdeReducesMotion(std::istream& kdeglobals);

} // namespace orvane::platform
