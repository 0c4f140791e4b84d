#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::ui {

// The symbols and icons the views show, drawn by this program (SVG files among its resources)
// so that they look the same whatever icon theme the desktop uses.
//
// A symbol ("checkmark.circle.fill", "mic", ...) lives in <resources>/symbols/<name>.svg and is
// a template: its black parts are drawn in the colour the view asks for, its white parts cut
// holes (the check of a filled circle shows the window behind it), grey parts give partial
// coverage. An icon ("AppIcon", "MenuBarIcon") lives in <resources>/icons/<name>.svg and is
// drawn in its own colours, or tinted like a symbol.
//
// GUI thread only.
class SymbolIcon {
public:
    // Where the drawings are: the program's resources folder. Set once, before the first drawing.
    static void setResourcesDirectory(std::filesystem::path directory);

    // The drawing file of a symbol, or of an icon.
    [[nodiscard]] static std::filesystem::path symbolFile(std::string_view name);
    [[nodiscard]] static std::filesystem::path iconFile(std::string_view name);

    // The symbol drawn in `color`, fitted into a square of `side` layout points, for a screen of
    // `devicePixelRatio`. An unknown name gives a transparent image.
    [[nodiscard]] static QPixmap symbol(std::string_view name, int side, const QColor& color,
                                        qreal devicePixelRatio = 1.0);
    // The icon in its own colours, fitted into `size` layout points.
    [[nodiscard]] static QPixmap icon(std::string_view name, QSize size, qreal devicePixelRatio = 1.0);
    // The icon as a template in `color`, like a symbol.
    [[nodiscard]] static QPixmap templateIcon(std::string_view name, QSize size, const QColor& color,
                                              qreal devicePixelRatio = 1.0);

    // The drawing of `file` fitted into `size` device pixels, keeping its proportions, centred;
    // transparent when the file cannot be read. When `tint` is valid the drawing is a template
    // in that colour.
    [[nodiscard]] static QImage render(const std::filesystem::path& file, QSize size, const QColor& tint);
};

} // namespace orvane::ui
