/*
 * Draws a spinning ring of spokes. A looping animation steps the leading spoke index, and each
 * paint fades the spokes by their distance behind it. The animation runs only between a show event
 * and the next hide event, so a hidden indicator does no work.
 */
#include "ui/ActivityIndicator.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace orvane::ui {

ActivityIndicator::ActivityIndicator(QWidget* parent, int size) : QWidget(parent), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // The value runs from 0 to spokeCount over one revolution and loops without end (-1). It is
    // truncated to a spoke index, and only a change of spoke triggers a repaint, so each 800 ms
    // round asks for about eight repaints.
    rotation_.setStartValue(0);
    rotation_.setEndValue(spokeCount);
    rotation_.setDuration(revolutionMilliseconds);
    rotation_.setLoopCount(-1);
    QObject::connect(&rotation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The modulo maps the end value 8 back to spoke 0.
        const int spoke = value.toInt() % spokeCount;
        if (spoke == leadingSpoke_) return;
        leadingSpoke_ = spoke;
        update();
    });
}

void ActivityIndicator::showEvent(QShowEvent*)
{
    rotation_.start();
}

void ActivityIndicator::hideEvent(QHideEvent*)
{
    rotation_.stop();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Geometry scales with the smaller side. For a 16-pixel indicator: outer 8, inner 3.6,
    // thickness max(1.5, 1.76) = 1.76, and the spokes run from 3.6 to 7.12 from the centre.
    const double side = std::min(width(), height());
    const double outer = side / 2.0;
    const double inner = outer * 0.45;
    const double thickness = std::max(1.5, side * 0.11);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokeCount; ++i) {
        // The leading spoke is solid; those behind it fade out.
        const int behind = (leadingSpoke_ - i + spokeCount) % spokeCount;
        colour.setAlphaF(static_cast<float>(1.0 - 0.8 * behind / (spokeCount - 1)));
        QPen pen(colour, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Subtracting pi/2 puts spoke 0 at the top. Spokes are 45 degrees apart and run clockwise
        // on screen, because y grows downward.
        const double angle = 2 * std::numbers::pi * i / spokeCount - std::numbers::pi / 2;
        const double cosine = std::cos(angle);
        const double sine = std::sin(angle);
        // Pulling the end in by half the thickness keeps the round cap inside the widget.
        const double reach = outer - thickness / 2.0;
        painter.drawLine(QPointF(inner * cosine, inner * sine), QPointF(reach * cosine, reach * sine));
    }
}

} // namespace orvane::ui
