#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace orvane::ui {

// A text wrapped to at most a given number of lines, leading-aligned; what does not fit ends the
// last line with "…". Its natural size is one line when the text fits the maximum width, else
// that width and as many lines as the wrapping needs (up to the limit).
class LimitedLinesLabel final : public QWidget {
public:
    LimitedLinesLabel(int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const noexcept { return text_; }

    // The widest the text may be before it wraps.
    void setMaximumTextWidth(int width);

    // The lines drawn when the text is `width` wide.
    [[nodiscard]] QStringList lines(int width) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int maximumLines_;
    int maximumTextWidth_ = QWIDGETSIZE_MAX;
    QString text_;
};

} // namespace orvane::ui
