#include "ui/MenuBarItem.h"

#include "ui/Localized.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

#include <array>
#include <cstdlib>

namespace orvane::ui {

namespace {

// The sizes panels ask tray icons for.
constexpr std::array<int, 5> iconSides{16, 22, 24, 32, 48};

// Desktops whose panel is dark in their default look, as XDG_CURRENT_DESKTOP names them.
constexpr std::array<std::string_view, 5> darkPanelDesktops{"GNOME", "Unity", "ubuntu", "Pantheon", "Budgie"};

} // namespace

MenuBarItem::MenuBarItem(const std::string& displayName, QMenu& menu) : menu_(menu)
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    tray_.setIcon(icon(prefersLightGlyph(desktop ? desktop : "", theme::isDark(QGuiApplication::palette()))));
    tray_.setToolTip(toQString(displayName));
    tray_.setContextMenu(&menu_);
    // The menu opens on a plain click too, as a menu-bar item's does.
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });
    tray_.show();
}

bool MenuBarItem::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon MenuBarItem::icon(bool lightGlyph)
{
    const QColor glyph = lightGlyph ? QColor(Qt::white) : QColor(Qt::black);
    QIcon result;
    for (const int side : iconSides) result.addPixmap(SymbolIcon::templateIcon(iconName, QSize(side, side), glyph));
    return result;
}

bool MenuBarItem::prefersLightGlyph(std::string_view currentDesktop, bool paletteIsDark)
{
    // A colon-separated list, most specific first ("ubuntu:GNOME").
    while (!currentDesktop.empty()) {
        const auto end = currentDesktop.find(':');
        const auto name = currentDesktop.substr(0, end);
        for (const auto dark : darkPanelDesktops)
            if (name == dark) return true;
        currentDesktop = end == std::string_view::npos ? std::string_view{} : currentDesktop.substr(end + 1);
    }
    return paletteIsDark;
}

} // namespace orvane::ui
