#pragma once

#include <QAbstractButton>
#include <QColor>

namespace orvane::ui {

// A borderless button: only its text, in the primary or the accent colour of its palette; the
// secondary colour while disabled, fainter while held down.
class PlainButton final : public QAbstractButton {
public:
    enum class Tint { primary, accent };

    PlainButton(const QString& text, const QFont& font, Tint tint, QWidget* parent = nullptr);

    [[nodiscard]] Tint tint() const noexcept { return tint_; }
    // The colour of the text while enabled.
    [[nodiscard]] QColor textColor() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

} // namespace orvane::ui
