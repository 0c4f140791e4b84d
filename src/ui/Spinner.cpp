/*
 * Draws eight spokes around the centre, each fainter the further it trails the current one. The
 * current spoke advances one place per 100 ms timer tick, and each tick repaints. The timer is
 * started in showEvent and stopped in hideEvent, so a hidden spinner costs no ticks.
 */
#include "ui/Spinner.h"

#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

namespace orvane::ui {

namespace {
constexpr int spokeCount = 8;
constexpr int stepInterval = 100; // milliseconds: one turn in 0.8 s
} // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter)
{
    setFixedSize(diameter_, diameter_);
    timer_.setInterval(stepInterval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The step wraps within 0–7.
        step_ = (step_ + 1) % spokeCount;
        update();
    });
}

void Spinner::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void Spinner::showEvent(QShowEvent* event)
{
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    const QColor color = color_.isValid() ? color_ : theme::primary(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = diameter_ / 2.0;
    // A ninth of the diameter, at least 1.5 px; for example, a diameter of 18 gives a pen 2 px
    // wide.
    const double width = std::max(1.5, diameter_ / 9.0);
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // The spoke at the current step is the brightest; the ones behind it fade.
        const int age = (step_ - spoke + spokeCount) % spokeCount;
        painter.setPen(
            QPen(theme::withOpacity(color, 1.0 - 0.8 * age / spokeCount), width, Qt::SolidLine, Qt::RoundCap));
        // Runs from 45% of the radius out to the radius minus half the pen width, so the round cap
        // stays inside the widget.
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + width / 2));
        // The rotations accumulate on the painter, turning 45° before each next spoke.
        painter.rotate(360.0 / spokeCount);
    }
}

} // namespace orvane::ui
