/*
 * Draws a text-only button and sizes it to its text plus `focusMargin` on every side. For text 60
 * px wide and 16 px high, `sizeHint` gives 66 × 22. The colour comes from the palette at
 * construction and then changes only through `setTextColor`.
 */
#include "ui/PlainButton.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvane::ui {

namespace {
// Room around the text for the keyboard focus ring.
constexpr int focusMargin = 3;
} // namespace

PlainButton::PlainButton(const QString& text, const QFont& font, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    color_ = theme::primary(palette());
}

void PlainButton::setTextColor(const QColor& color)
{
    // An unchanged colour skips the repaint.
    if (color == color_) return;
    color_ = color;
    update();
}

QSize PlainButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height()) + QSize(2 * focusMargin, 2 * focusMargin);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.6);
    painter.setFont(font());
    painter.setPen(isEnabled() ? color_ : theme::secondary(palette()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(palette()), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 0.75 inset is half of the 1.5 pen width, so the whole focus stroke stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

} // namespace orvane::ui
