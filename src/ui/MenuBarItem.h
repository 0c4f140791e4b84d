#pragma once

#include <QIcon>
#include <QSystemTrayIcon>

#include <string>
#include <string_view>

class QMenu;

namespace orvane::ui {

// The application's permanent presence on the desktop: its icon in the system tray, which opens
// the application menu on a click. X11 panels do not say what colour they are, so the icon comes
// in a dark variant for light panels and a light one for dark panels, chosen from the desktop
// (see `prefersLightGlyph`). Without a system tray (plain GNOME has none) nothing is shown, and
// the icon appears once a tray does.
class MenuBarItem final : public QObject {
public:
    // The drawing of the icon, among the application's icons.
    static constexpr const char* iconName = "MenuBarIcon";

    // `menu` must outlive the item.
    MenuBarItem(const std::string& displayName, QMenu& menu);

    // Whether the desktop has a system tray to show the icon in now.
    [[nodiscard]] static bool isTrayAvailable();

    // The icon drawn light (for a dark panel) or dark (for a light panel).
    [[nodiscard]] static QIcon icon(bool lightGlyph);

    // Whether the panel is dark: the desktops whose top bar is dark whatever the theme (GNOME
    // and its relatives, named in XDG_CURRENT_DESKTOP), else the application palette's darkness.
    [[nodiscard]] static bool prefersLightGlyph(std::string_view currentDesktop, bool paletteIsDark);

    [[nodiscard]] QSystemTrayIcon& trayIcon() noexcept { return tray_; }

private:
    QSystemTrayIcon tray_;
    QMenu& menu_;
};

} // namespace orvane::ui
