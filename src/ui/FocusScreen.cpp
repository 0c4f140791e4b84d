#include "ui/FocusScreen.h"

#include "app/ScreenChoice.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>

#include <cmath>
#include <vector>

namespace orvane::ui {

QScreen* screenOfFocus(const platform::FocusLocation& focus)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<platform::DesktopRect> areas;
    std::size_t primary = 0;
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen()) primary = areas.size();
        // Qt divides a scaled screen's size by its pixel ratio but keeps its top-left corner in the
        // window server's pixels, the coordinates of the focus location.
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        areas.push_back({geometry.x(), geometry.y(), static_cast<int>(std::lround(geometry.width() * ratio)),
                         static_cast<int>(std::lround(geometry.height() * ratio))});
    }
    const auto chosen = app::screenOfFocus(areas, primary, focus);
    return chosen ? screens.at(static_cast<qsizetype>(*chosen)) : nullptr;
}

} // namespace orvane::ui
