#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace orvane::ui {

// A rounded box behind other widgets: a fill and an optional border, both chosen from the
// palette each time it is drawn, so that they follow a change between light and dark.
class RoundedPanel final : public QWidget {
public:
    using ColorFromPalette = std::function<QColor(const QPalette&)>;

    // `border` may be empty: no border.
    RoundedPanel(double cornerRadius, ColorFromPalette fill, ColorFromPalette border = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
    ColorFromPalette fill_;
    ColorFromPalette border_;
};

} // namespace orvane::ui
