#include "ui/PlainButton.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvane::ui {

namespace {
// Room around the text for the keyboard focus ring.
constexpr int focusMargin = 3;
} // namespace

PlainButton::PlainButton(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor PlainButton::textColor() const
{
    return tint_ == Tint::accent ? theme::accent(palette()) : theme::primary(palette());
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
    painter.setPen(isEnabled() ? textColor() : theme::secondary(palette()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(palette()), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

} // namespace orvane::ui
