#pragma once

#include <QAbstractButton>

namespace orvane::ui {

// The filled button that moves a window forward (the onboarding's continue button, the move
// prompt's move button): its label in the window-background colour on the label colour (so
// white on black in a light window and black on white in a dark one); while disabled, secondary
// text on a faint fill; the whole button fainter while held down.
class PrimaryButton final : public QAbstractButton {
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane::ui
