/*
 * Turns an audio level into seven bar heights and eases the drawn heights towards them with a
 * QVariantAnimation that runs from 0 to 1. setLevel saves the heights drawn now as the start and
 * the new heights as the target, then restarts the animation; each value it emits goes to step,
 * which interpolates the heights and repaints; settle jumps straight to the target. paintEvent
 * draws the bars centred in the widget both ways.
 */
#include "ui/LevelMeter.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace {

// CSS's "ease-out": quick at first, settling gently on the new height.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

float clampedLevel(float level)
{
    // std::clamp would let NaN through, since every comparison with it is false.
    if (std::isnan(level)) return 0;
    return std::clamp(level, 0.0F, 1.0F);
}

} // namespace

LevelMeter::Heights LevelMeter::barHeights(float audioLevel, bool reduceMotion)
{
    const double level = clampedLevel(audioLevel);
    const double damping = reduceMotion ? reduceMotionDamping : 1.0;
    Heights heights{};
    for (std::size_t i = 0; i < barCount; ++i)
        heights[i] = minimumBarHeight + barHeightRange * std::min(1.0, level * barFactors[i] * damping);
    return heights;
}

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    target_ = barHeights(0, false);
    shown_ = target_;
    start_ = target_;
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(easeOut());
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { step(value.toDouble()); });
}

void LevelMeter::setLevel(float audioLevel, bool reduceMotion)
{
    const Heights target = barHeights(audioLevel, reduceMotion);
    // NaN never equals itself, so two NaN levels are matched explicitly; comparing the targets too
    // lets a change of reduce motion at the same level still restart the movement.
    const bool sameLevel = audioLevel == level_ || (std::isnan(audioLevel) && std::isnan(level_));
    if (sameLevel && target == target_) return;
    level_ = audioLevel;
    animation_.stop();
    // Starting from the heights drawn now, not the old target, lets an interrupted movement
    // continue without a jump.
    start_ = shown_;
    target_ = target;
    animation_.setDuration(reduceMotion ? reduceMotionAnimationMilliseconds : animationMilliseconds);
    animation_.start();
}

void LevelMeter::settle()
{
    animation_.stop();
    step(1.0);
}

void LevelMeter::step(double progress)
{
    for (std::size_t i = 0; i < barCount; ++i) shown_[i] = start_[i] + (target_[i] - start_[i]) * progress;
    update();
}

QSize LevelMeter::sizeHint() const
{
    // Seven 3-pixel bars with six 3-pixel gaps: 39 by 20.
    return {static_cast<int>(barCount) * barWidth + (static_cast<int>(barCount) - 1) * barSpacing, meterHeight};
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(barOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double middle = height() / 2.0;
    // In a wider widget the row is centred; a width of 59 puts the first bar at 10.
    const double left = (width() - sizeHint().width()) / 2.0;
    for (std::size_t i = 0; i < barCount; ++i) {
        const double x = left + static_cast<double>(i) * (barWidth + barSpacing);
        const QRectF bar(x, middle - shown_[i] / 2.0, barWidth, shown_[i]);
        painter.drawRoundedRect(bar, barCornerRadius, barCornerRadius);
    }
}

} // namespace orvane::ui
