#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace orvane::ui::theme {

// The one place where the views' type, colours and shared measures are decided.
//
// Lengths are layout points: one point is one device-independent pixel (Qt scales them on
// high-density screens). Text sizes are given in the same points, so a text "of size 13" is as
// tall as 13 layout points; at the usual 96 dpi that is a font of 9.75 typographic points.

// The named text styles the views use, mapped once to sizes and weights of the system font.
enum class TextStyle {
    title,    // 22, regular: a large display text (the onboarding's welcome name)
    title2,   // 17, regular: window headers (settings, onboarding), used semibold
    title3,   // 15, regular: smaller headers (the move prompt)
    headline, // 13, semibold: row titles
    body,     // 13, regular: running text
    callout,  // 12, regular: descriptions
    caption,  // 10, regular: hints, footers, status lines
};

// The size in layout points of a text style.
[[nodiscard]] double pointSize(TextStyle style) noexcept;

// The system font (the application's default family) in a text style, at its own weight or at
// `weight`.
[[nodiscard]] QFont font(TextStyle style);
[[nodiscard]] QFont font(TextStyle style, QFont::Weight weight);
// The system font at `size` layout points.
[[nodiscard]] QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

// The font's size set to `size` layout points.
void setLayoutPointSize(QFont& font, double size);

// Colours, from the palette of the widget that draws (so a dark desktop palette gives dark
// views) where the desktop has a say, fixed where the look is the program's own. Always the
// palette's active colours: a control draws its disabled look itself, and a window in the
// background keeps its colours.
[[nodiscard]] QColor primary(const QPalette& palette);           // text and glyphs
[[nodiscard]] QColor secondary(const QPalette& palette);         // subdued text and glyphs
[[nodiscard]] QColor accent(const QPalette& palette);            // selection, progress, links
[[nodiscard]] QColor windowBackground(const QPalette& palette);  // behind every window's content
[[nodiscard]] QColor controlBackground(const QPalette& palette); // inside fields and option boxes
[[nodiscard]] QColor textBackground(const QPalette& palette);    // behind editable text
[[nodiscard]] QColor separator(const QPalette& palette);         // divider lines
[[nodiscard]] QColor green(const QPalette& palette);             // a granted permission
[[nodiscard]] QColor orange(const QPalette& palette);            // warnings
// `color` with its opacity multiplied by `opacity` (0...1).
[[nodiscard]] QColor withOpacity(QColor color, double opacity);
// The palette is dark: light text on a dark window.
[[nodiscard]] bool isDark(const QPalette& palette);

// Measures several views share.
inline constexpr int rowMargin = 24;          // around each settings row, the header and footer
inline constexpr int controlCornerRadius = 8; // fields and primary buttons
inline constexpr int panelCornerRadius = 12;  // the recording overlay
inline constexpr int badgeDiameter = 22;      // the numbered badge of a settings row
inline constexpr int primaryButtonHorizontalPadding = 18;
inline constexpr int primaryButtonVerticalPadding = 9;
inline constexpr double pressedOpacity = 0.75; // a primary button while it is held down
inline constexpr double fieldBorderOpacity = 0.16;

// The side of the square a symbol is drawn in when it stands in for a glyph of a text of `size`
// layout points (symbols are a little larger than the letters beside them).
[[nodiscard]] int symbolSide(double size) noexcept;

} // namespace orvane::ui::theme
