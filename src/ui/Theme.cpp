/*
 * Maps the named text styles to sizes and weights of the application's font, and derives the
 * views' colours from the active group of a palette. Sizes stay in layout points until
 * setLayoutPointSize converts them, and systemFont and both font overloads go through it. isDark
 * compares window and text lightness, and that result picks the secondary opacity and the green
 * and orange shades.
 */
#include "ui/Theme.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace orvane::ui::theme {

namespace {

// Typographic points per layout point at the reference density of 96 dots per inch.
constexpr double typographicPointsPerLayoutPoint = 72.0 / 96.0;

QFont::Weight defaultWeight(TextStyle style) noexcept
{
    // Only headline differs from the regular weight, which is why it shares body's size but not
    // its look.
    return style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
}

} // namespace

double pointSize(TextStyle style) noexcept
{
    switch (style) {
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::caption: return 10;
    }
    // Reached only for a value outside the enumerators; it falls back to the body size.
    return 13;
}

void setLayoutPointSize(QFont& font, double size)
{
    // For example, 13 layout points × 0.75 gives a font of 9.75 typographic points.
    font.setPointSizeF(size * typographicPointsPerLayoutPoint);
}

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    setLayoutPointSize(font, size);
    font.setWeight(weight);
    return font;
}

QFont font(TextStyle style)
{
    return systemFont(pointSize(style), defaultWeight(style));
}

QFont font(TextStyle style, QFont::Weight weight)
{
    return systemFont(pointSize(style), weight);
}

QColor withOpacity(QColor color, double opacity)
{
    // The opacity multiplies the colour's existing alpha instead of replacing it, so a colour at
    // 0.5 alpha with opacity 0.5 ends at 0.25; the clamp keeps out-of-range factors from reaching
    // setAlphaF.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

bool isDark(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() <
           palette.color(QPalette::Active, QPalette::WindowText).lightness();
}

QColor primary(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QColor secondary(const QPalette& palette)
{
    // Dark palettes get a slightly stronger secondary, 0.55 instead of 0.5 of the text colour's
    // alpha.
    return withOpacity(primary(palette), isDark(palette) ? 0.55 : 0.5);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor windowBackground(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window);
}

QColor controlBackground(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Base);
}

QColor textBackground(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Base);
}

QColor separator(const QPalette& palette)
{
    return withOpacity(primary(palette), 0.12);
}

QColor green(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x32, 0xD7, 0x4B) : QColor(0x28, 0xA7, 0x45);
}

QColor orange(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xE8, 0x86, 0x00);
}

int symbolSide(double size) noexcept
{
    // Rounds to the nearest whole pixel: a 13-point text gives 14.95, so the square has a side of
    // 15.
    return static_cast<int>(std::lround(size * 1.15));
}

} // namespace orvane::ui::theme
