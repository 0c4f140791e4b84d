#pragma once

#include <QWidget>

namespace orvane::ui {

// A thin horizontal line between blocks of a view, in the separator colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane::ui
