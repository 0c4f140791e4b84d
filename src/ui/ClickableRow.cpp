/*
 * Implements a row-shaped button that paints only feedback: a faint fill while pressed and an
 * accent outline while focused, and nothing otherwise. Making its children transparent to the
 * mouse sends their clicks to the row.
 */
#include "ui/ClickableRow.h"

#include "ui/Theme.h"

#include <QPainter>

namespace orvane::ui {

ClickableRow::ClickableRow(QWidget* parent) : QAbstractButton(parent)
{
    // StrongFocus lets the row take focus by tab and by click, which the focus outline then shows.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ClickableRow::passClicksThrough(QWidget& child)
{
    child.setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClickableRow::paintEvent(QPaintEvent*)
{
    if (!isDown() && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline's stroke from being clipped at the widget's edges.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::primary(palette()), 0.06));
        painter.drawRoundedRect(area, 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(palette()), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area, 6, 6);
    }
}

} // namespace orvane::ui
