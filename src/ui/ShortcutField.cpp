/*
 * Implements the shortcut field as a button that paints its own rounded box and text. setCapturing
 * changes only how the field is drawn, sizeHint fits the box to the text plus padding, and a press
 * first makes the field's window active and takes focus, then hands the event to the normal button
 * handling.
 */
#include "ui/ShortcutField.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvane::ui {

ShortcutField::ShortcutField(Style style, QWidget* parent) : QAbstractButton(parent), style_(style)
{
    setFont(theme::systemFont(style_.fontSize, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ShortcutField::setCapturing(bool capturing)
{
    // Setting the same value again returns early, so no repaint is scheduled.
    if (capturing == capturing_) return;
    capturing_ = capturing;
    update();
}

QSize ShortcutField::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For text 100 px wide with padding 12 the hint is 124 px wide; the height is the font's
    // height plus 16.
    return {metrics.horizontalAdvance(text()) + 2 * style_.horizontalPadding, metrics.height() + 16};
}

void ShortcutField::mousePressEvent(QMouseEvent* event)
{
    // An explicit request, carrying the click's time, is what window managers honour.
    if (QWidget* top = window(); !top->isActiveWindow()) {
        top->raise();
        top->activateWindow();
    }
    setFocus(Qt::MouseFocusReason);
    // The base class keeps the pressed state that paintEvent reads through isDown() and emits
    // clicked on release.
    QAbstractButton::mousePressEvent(event);
}

void ShortcutField::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(theme::pressedOpacity);

    const double borderWidth = capturing_ ? 2.0 : 1.0;
    // A stroke is centred on its path, so the box is inset by half the border width to keep it
    // inside the widget: a 2 px border insets 1 px on each side.
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, style_.cornerRadius, style_.cornerRadius);
    painter.fillPath(shape, theme::controlBackground(colors));
    const QColor border = capturing_ ? theme::accent(colors)
                                     : theme::withOpacity(theme::primary(colors), style_.borderOpacity);
    painter.strokePath(shape, QPen(border, borderWidth));

    painter.setFont(font());
    painter.setPen(capturing_ ? theme::secondary(colors) : theme::primary(colors));
    painter.drawText(rect().adjusted(style_.horizontalPadding, 0, -style_.horizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace orvane::ui
