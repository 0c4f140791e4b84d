#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace orvane::ui {

// A small indeterminate progress indicator: a ring of spokes whose brightest one goes round
// while the indicator is on screen. Drawn in the text colour of its palette.
class ActivityIndicator final : public QWidget {
public:
    static constexpr int spokeCount = 8;
    // The side of the small indicator.
    static constexpr int smallSize = 16;
    static constexpr int revolutionMilliseconds = 800;

    explicit ActivityIndicator(QWidget* parent = nullptr, int size = smallSize);

    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int leadingSpoke_ = 0;
    QVariantAnimation rotation_;
};

} // namespace orvane::ui
