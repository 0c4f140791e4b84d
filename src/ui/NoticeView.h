#pragma once

#include "platform/StringTables.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace orvane::ui {

// A notice the application shows once: its icon beside the title and the message, and a button
// that dismisses it.
class NoticeView final : public QWidget {
public:
    static constexpr int iconSide = 48;
    static constexpr int margin = 20;

    NoticeView(const std::string& title, const std::string& message, std::function<void()> dismiss,
               const platform::StringTables& strings, QWidget* parent = nullptr);

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& messageLabel() const noexcept { return *message_; }
    [[nodiscard]] QPushButton& dismissButton() const noexcept { return *dismiss_; }

private:
    QLabel* title_;
    QLabel* message_;
    QPushButton* dismiss_;
};

} // namespace orvane::ui
