/*
 * These tests check MenuBarItem. A static choice picks a light or dark glyph from the desktop name
 * and whether the palette is dark. The icon provides pixmaps in each common panel size drawn in
 * the one colour asked for. A tray icon carries the application name as its tooltip and the given
 * menu as its context menu.
 */
#include "ui/MenuBarItem.h"

#include "UiTestApplication.h"

#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

namespace orvane::ui {
namespace {

// Each case gives the desktop value, whether the palette is dark, and the expected choice. With an
// empty desktop value the choice follows the palette alone: false gives dark, true gives light.
TEST(MenuBarItemTest, DarkPanelsGetALightGlyph)
{
    const struct {
        const char* desktop;
        bool paletteIsDark;
        bool light;
    } cases[] = {
        {"GNOME", false, true},       {"ubuntu:GNOME", false, true}, {"Budgie:GNOME", false, true},
        {"KDE", false, false},        {"KDE", true, true},           {"XFCE", false, false},
        {"", false, false},           {"", true, true},              {"X-Cinnamon", false, false},
        {"GNOME-Flashback:GNOME", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarItem::prefersLightGlyph(c.desktop, c.paletteIsDark), c.light)
            << c.desktop << (c.paletteIsDark ? " (dark palette)" : "");
}

TEST(MenuBarItemTest, TheIconComesInTheSizesPanelsAskForInEitherColour)
{
    uiTestApplication();
    for (const bool light : {true, false}) {
        const QIcon icon = MenuBarItem::icon(light);
        for (const int side : {16, 22, 24, 32, 48}) {
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            ASSERT_EQ(image.size(), QSize(side, side));
            // The glyph is drawn in the one colour asked for.
            int drawn = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Pixels below half opacity count as background and are skipped. Only the
                    // glyph's pixels must have the asked-for lightness.
                    if (pixel.alpha() < 128) continue;
                    ++drawn;
                    EXPECT_EQ(pixel.lightness() > 128, light) << side << " at " << x << "," << y;
                }
            // At least a twentieth of the pixels must be drawn, so a blank or nearly blank pixmap
            // fails. At 16 pixels that is more than 256 / 20 = 12 pixels in integer division.
            EXPECT_GT(drawn, side * side / 20) << side;
        }
    }
}

TEST(MenuBarItemTest, TheTrayIconNamesTheApplicationAndOpensTheMenu)
{
    uiTestApplication();
    QMenu menu;
    MenuBarItem item("Orvane", menu);
    EXPECT_EQ(item.trayIcon().toolTip(), "Orvane");
    EXPECT_EQ(item.trayIcon().contextMenu(), &menu);
    EXPECT_FALSE(item.trayIcon().icon().isNull());
}

} // namespace
} // namespace orvane::ui
