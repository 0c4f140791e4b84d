#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace orvane::ui {

// A label of plain text (never rich text: the texts come from the string tables and from the
// user) in `font`.
[[nodiscard]] QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
// The same, wrapping over as many lines as it needs.
[[nodiscard]] QLabel* makeWrappingLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

// A wrapping label that is as wide as its text on one line, but at most `maximumWidth`, and
// centred on its own line: the container to put into a vertical layout.
[[nodiscard]] QWidget* centredLine(QLabel* label);
// Fixes the label's width for its current text, as centredLine describes.
void fitWidth(QLabel& label, int maximumWidth);

// Draws the widget's text (labels, buttons) in `color`.
void setTextColor(QWidget& widget, const QColor& color);

} // namespace orvane::ui
