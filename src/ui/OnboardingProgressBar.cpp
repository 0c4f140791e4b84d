/*
 * Draws a fixed 120 × 3 capsule track at 12% of the primary colour, with an accent capsule over
 * the left part whose width setProgress computes.
 */
#include "ui/OnboardingProgressBar.h"

#include "ui/Theme.h"

#include <QPainter>

namespace orvane::ui {

OnboardingProgressBar::OnboardingProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedSize(barWidth, barHeight);
}

void OnboardingProgressBar::setProgress(std::size_t done, std::size_t total)
{
    // Example: 3 of 7 gives 3 * 120 / 7 ≈ 51.4 points. A total of 0 gives 0 instead of dividing by
    // zero. Callers keep done ≤ total; OnboardingView clamps with std::min.
    filled_ = total == 0 ? 0.0 : static_cast<double>(done) * barWidth / static_cast<double>(total);
    update();
}

void OnboardingProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A radius of half the 3-point height rounds both ends into a capsule.
    const double radius = barHeight / 2.0;
    painter.setBrush(theme::withOpacity(theme::primary(palette()), 0.12));
    painter.drawRoundedRect(QRectF(0, 0, barWidth, barHeight), radius, radius);
    painter.setBrush(theme::accent(palette()));
    // The accent capsule is drawn after the track, so it covers the track's left part.
    painter.drawRoundedRect(QRectF(0, 0, filled_, barHeight), radius, radius);
}

} // namespace orvane::ui
