#pragma once

#include "app/PermissionState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace orvane::ui {

// One permission in the onboarding: its name over a description, then either a note that it is
// granted or the buttons to ask for it and to open the system's privacy settings.
class OnboardingPermissionRow final : public QWidget {
public:
    OnboardingPermissionRow(const QString& title, const QString& description, const QString& allowedText,
                            const QString& requestTitle, const QString& settingsTitle,
                            std::function<void()> requestAction, std::function<void()> settingsAction,
                            QWidget* parent = nullptr);

    void setState(app::PermissionState state);

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& descriptionLabel() const noexcept { return *description_; }
    [[nodiscard]] QLabel& allowedLabel() const noexcept { return *allowed_; }
    [[nodiscard]] QPushButton& requestButton() const noexcept { return *request_; }
    [[nodiscard]] QPushButton& settingsButton() const noexcept { return *settings_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* title_;
    QLabel* description_;
    QLabel* allowed_;
    QPushButton* request_;
    QPushButton* settings_;
};

} // namespace orvane::ui
