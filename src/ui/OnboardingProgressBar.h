#pragma once

#include <QWidget>

namespace orvane::ui {

// The onboarding's progress: a thin faint capsule with an accent capsule over its left part.
class OnboardingProgressBar final : public QWidget {
public:
    static constexpr int barWidth = 120;
    static constexpr int barHeight = 3;

    explicit OnboardingProgressBar(QWidget* parent = nullptr);

    // `done` of `total` steps reached (the current one counts).
    void setProgress(std::size_t done, std::size_t total);
    // The width of the accent capsule, in layout points.
    [[nodiscard]] double filledWidth() const noexcept { return filled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double filled_ = 0;
};

} // namespace orvane::ui
