#pragma once

#include <QPlainTextEdit>

namespace orvane::ui {

// The onboarding's try-out field, where dictated text appears. A click makes its window the
// active one, because dictation types here only while the window has the keyboard: a window
// manager that holds back focus for windows that ask for it would otherwise keep the keys with
// another application.
class TryItEditor final : public QPlainTextEdit {
public:
    explicit TryItEditor(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace orvane::ui
