#pragma once

#include <QAbstractButton>
#include <QColor>

namespace orvane::ui {

// A borderless button: only its text, in a colour of the view's choosing; the secondary colour
// while disabled, fainter while held down.
class PlainButton final : public QAbstractButton {
public:
    PlainButton(const QString& text, const QFont& font, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    [[nodiscard]] const QColor& textColor() const noexcept { return color_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace orvane::ui
