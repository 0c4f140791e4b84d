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

// Draws the widget's text (labels, buttons) in `color`.
void setTextColor(QWidget& widget, const QColor& color);

} // namespace orvane::ui
