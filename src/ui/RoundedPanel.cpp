/*
 * Draws a widget as a rounded rectangle whose fill, and border when one is given, are read from
 * the palette on every paint.
 */
#include "ui/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace orvane::ui {

RoundedPanel::RoundedPanel(double cornerRadius, ColorFromPalette fill, ColorFromPalette border, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), fill_(std::move(fill)), border_(std::move(border))
{
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-wide stroke, which is centred on the path, inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
    painter.fillPath(shape, fill_(palette()));
    if (border_) painter.strokePath(shape, QPen(border_(palette()), 1));
}

} // namespace orvane::ui
