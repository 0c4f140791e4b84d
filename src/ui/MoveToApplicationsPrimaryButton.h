#pragma once

#include <QAbstractButton>

namespace orvane::ui {

// The move prompt's main button: a semibold label on a solid rounded background that stands out
// against the window, white on black in light appearance and black on white in dark appearance;
// disabled, a secondary label on a faint fill. Held down, the whole button is dimmed.
class MoveToApplicationsPrimaryButton final : public QAbstractButton {
public:
    static constexpr double labelTextSize = 13;

    explicit MoveToApplicationsPrimaryButton(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // The colours drawn now, for tests: label and background.
    [[nodiscard]] QColor labelColor() const;
    [[nodiscard]] QColor backgroundColor() const;
    // The opacity of the whole button now.
    [[nodiscard]] double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The focus came from the keyboard (Tab), so the focus ring shows where Space acts.
    bool showsFocusRing_ = false;
};

} // namespace orvane::ui
