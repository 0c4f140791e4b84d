#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstddef>

namespace orvane::ui {

// The recording overlay's live input level: seven thin bars in a row whose heights follow the
// level, each scaled by its own factor so that the row looks like a voice rather than a single
// gauge. Height changes are eased out over a short time; with reduce motion the bars move half
// as far and more slowly.
class LevelMeter final : public QWidget {
public:
    static constexpr std::size_t barCount = 7;
    using Heights = std::array<double, barCount>;

    static constexpr Heights barFactors{0.55, 0.8, 1.0, 0.72, 0.95, 0.66, 0.45};
    static constexpr double minimumBarHeight = 3;
    static constexpr double barHeightRange = 15;
    static constexpr double reduceMotionDamping = 0.5;
    static constexpr int barWidth = 3;
    static constexpr int barSpacing = 3;
    static constexpr int meterHeight = 20;
    static constexpr double barCornerRadius = 1.5;
    static constexpr double barOpacity = 0.88;
    static constexpr int animationMilliseconds = 120;
    static constexpr int reduceMotionAnimationMilliseconds = 180;

    // The heights of the bars for `audioLevel` (clamped to 0...1; not a number counts as 0).
    [[nodiscard]] static Heights barHeights(float audioLevel, bool reduceMotion);

    explicit LevelMeter(QWidget* parent = nullptr);

    // Moves the bars towards the heights of `audioLevel`; a level equal to the last one changes
    // nothing (a running movement goes on).
    void setLevel(float audioLevel, bool reduceMotion);

    // Ends a running movement at its target (a still picture of the meter shows where it heads).
    void settle();

    // Where the bars are heading, and where they are drawn now.
    [[nodiscard]] const Heights& targetHeights() const noexcept { return target_; }
    [[nodiscard]] const Heights& shownHeights() const noexcept { return shown_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(double progress);

    float level_ = 0;
    Heights start_{};
    Heights target_{};
    Heights shown_{};
    QVariantAnimation animation_;
};

} // namespace orvane::ui
