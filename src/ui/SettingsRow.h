#pragma once

#include <QWidget>

class QLabel;

namespace orvane::ui {

// One numbered block of the settings: a round badge with the number, then the title, a
// description and the block's own controls below them.
class SettingsRow final : public QWidget {
public:
    // `content` becomes the row's child. The number is written in the user's locale.
    SettingsRow(int number, const QString& title, const QString& description, QWidget* content,
                QWidget* parent = nullptr);

    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString description() const;
    void setDescription(const QString& description);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* badge_;
    QLabel* title_;
    QLabel* description_;
};

} // namespace orvane::ui
