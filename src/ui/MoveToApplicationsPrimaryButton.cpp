/*
 * Paints a fixed-size push button itself: a rounded filled shape with centred text, black on white
 * in a dark palette and white on black in a light one, faint with a secondary-coloured label when
 * disabled, and dimmed while held down. sizeHint fits the text plus the theme's padding on each
 * side. An accent focus ring is drawn only when focus arrived by Tab or Backtab.
 */
#include "ui/MoveToApplicationsPrimaryButton.h"

#include "ui/Theme.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvane::ui {

namespace {

// The faint fill of a disabled button: the text colour at this opacity.
constexpr double disabledFillOpacity = 0.1;

} // namespace

MoveToApplicationsPrimaryButton::MoveToApplicationsPrimaryButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(theme::systemFont(labelTextSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize MoveToApplicationsPrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    const int height = static_cast<int>(std::ceil(metrics.height()));
    // Text 80 wide becomes 80 plus twice the horizontal padding; the height gets twice the
    // vertical padding likewise.
    return {width + 2 * theme::primaryButtonHorizontalPadding, height + 2 * theme::primaryButtonVerticalPadding};
}

QColor MoveToApplicationsPrimaryButton::labelColor() const
{
    if (!isEnabled()) return theme::secondary(palette());
    return theme::isDark(palette()) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor MoveToApplicationsPrimaryButton::backgroundColor() const
{
    if (!isEnabled()) return theme::withOpacity(theme::primary(palette()), disabledFillOpacity);
    return theme::isDark(palette()) ? QColor(Qt::white) : QColor(Qt::black);
}

double MoveToApplicationsPrimaryButton::opacity() const
{
    return isDown() ? theme::pressedOpacity : 1.0;
}

void MoveToApplicationsPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted after it, fill, text and ring alike.
    painter.setOpacity(opacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), theme::controlCornerRadius, theme::controlCornerRadius);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (showsFocusRing_ && hasFocus()) {
        QPen ring(theme::accent(palette()), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on its path, so insetting by 1 keeps the ring inside the
        // widget; the radius shrinks by 1 to follow the inset.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::controlCornerRadius - 1,
                                theme::controlCornerRadius - 1);
    }
}

void MoveToApplicationsPrimaryButton::focusInEvent(QFocusEvent* event)
{
    // Focus from a mouse click or by code leaves the ring off.
    showsFocusRing_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void MoveToApplicationsPrimaryButton::focusOutEvent(QFocusEvent* event)
{
    // Clearing the flag keeps a later focus by click from showing a ring left over from a Tab.
    showsFocusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace orvane::ui
