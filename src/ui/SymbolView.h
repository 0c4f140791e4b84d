#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

#include <string>

namespace orvane::ui {

// Shows one symbol (or icon) of SymbolIcon, centred in a fixed frame.
class SymbolView final : public QWidget {
public:
    enum class Kind {
        symbol,       // a template symbol in a colour
        icon,         // an icon in its own colours
        templateIcon, // an icon as a template in a colour
    };

    // A frame of `frame` layout points; the drawing fills a square of `side` points in it (for
    // icons: the whole frame).
    SymbolView(QSize frame, int side, QWidget* parent = nullptr);

    // A new frame and drawing size.
    void setFrame(QSize frame, int side);

    void setSymbol(std::string name, const QColor& color);
    void setIcon(std::string name);
    void setTemplateIcon(std::string name, const QColor& color);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] const QColor& color() const noexcept { return color_; }
    [[nodiscard]] QSize frame() const noexcept { return frame_; }
    [[nodiscard]] int side() const noexcept { return side_; }

    [[nodiscard]] QSize sizeHint() const override { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(Kind kind, std::string name, const QColor& color);

    QSize frame_;
    int side_;
    Kind kind_ = Kind::symbol;
    std::string name_;
    QColor color_;
};

} // namespace orvane::ui
