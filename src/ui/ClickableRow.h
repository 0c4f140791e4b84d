#pragma once

#include <QAbstractButton>

namespace orvane::ui {

// A borderless button made of a whole line of content (a symbol, texts, empty space): a click
// anywhere on the line, empty space included, presses it. The widgets put into its layout
// let the clicks through to it.
class ClickableRow final : public QAbstractButton {
public:
    explicit ClickableRow(QWidget* parent = nullptr);

    // Makes `child` (and its children) let clicks through to the row; call for each widget put
    // into the row's layout.
    static void passClicksThrough(QWidget& child);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane::ui
