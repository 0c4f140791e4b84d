#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace orvane::ui {

// A small indeterminate progress indicator: spokes around a centre, the brightest one going
// round. It turns only while it is visible.
class Spinner final : public QWidget {
public:
    explicit Spinner(int diameter, QWidget* parent = nullptr);

    // Spokes in `color`; the primary colour of the palette when not set.
    void setColor(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    int step_ = 0;
    QColor color_;
    QTimer timer_;
};

} // namespace orvane::ui
