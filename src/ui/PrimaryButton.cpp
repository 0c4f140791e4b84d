/*
 * Paints a filled, rounded button. Its size is the text's advance and height, plus the theme's
 * horizontal and vertical padding on each side. It paints the fill first, then the focus outline,
 * then the text, so the label always stays on top.
 */
#include "ui/PrimaryButton.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace orvane::ui {

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(theme::systemFont(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * theme::primaryButtonHorizontalPadding,
            metrics.height() + 2 * theme::primaryButtonVerticalPadding};
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is set before anything is drawn, so the pressed state fades the fill, the
    // outline and the text alike.
    if (isDown()) painter.setOpacity(theme::pressedOpacity);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), theme::controlCornerRadius, theme::controlCornerRadius);
    // While the button is disabled, the fill is the primary colour at 10% opacity.
    const QColor fill = isEnabled() ? theme::primary(colors) : theme::withOpacity(theme::primary(colors), 0.1);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(colors), 0.7), 2));
        painter.drawPath(shape);
    }
    painter.setFont(font());
    // The label uses the window-background colour, so it contrasts with the primary-coloured fill.
    painter.setPen(isEnabled() ? theme::windowBackground(colors) : theme::secondary(colors));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace orvane::ui
