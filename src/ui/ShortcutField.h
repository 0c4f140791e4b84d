#pragma once

#include <QAbstractButton>
#include <QColor>

namespace orvane::ui {

// The field that shows the global shortcut and, when clicked, starts or cancels recording a new
// one: a rounded box in the control-background colour, with an accent border of width 2 while
// recording and a faint border of width 1 otherwise.
//
// A click also makes the field's window the active one: a window manager that holds back focus
// for windows that ask for it (focus-stealing prevention) would otherwise leave the keys, which
// the recording listens to, with another application.
class ShortcutField final : public QAbstractButton {
public:
    struct Style {
        double fontSize;      // layout points, medium weight
        double cornerRadius;  // layout points
        double borderOpacity; // of the primary colour, while not recording
        int horizontalPadding;
    };

    ShortcutField(Style style, QWidget* parent = nullptr);

    // Recording: the text is a prompt, drawn in the secondary colour, and the border is the
    // accent colour.
    void setCapturing(bool capturing);
    [[nodiscard]] bool isCapturing() const noexcept { return capturing_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Style style_;
    bool capturing_ = false;
};

} // namespace orvane::ui
