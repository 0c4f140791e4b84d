#pragma once

#include "app/PermissionState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvane::ui {

// One permission in the onboarding: its name over a description, then either a note that it is
// granted or the buttons to ask for it (where asking can change it) and to open the system's
// privacy settings (where something opens).
class OnboardingPermissionRow final : public QWidget {
public:
    OnboardingPermissionRow(const QString& title, const QString& description, const QString& allowedText,
                            const QString& requestTitle, std::function<void()> requestAction,
                            std::function<void()> settingsAction, QWidget* parent = nullptr);

    void setState(app::PermissionState state);
    // Which buttons act: asking for the permission, and opening the settings under the title
    // `settingsTitle` (nullopt: nothing opens).
    void setActions(bool canRequest, const std::optional<QString>& settingsTitle);

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& descriptionLabel() const noexcept { return *description_; }
    [[nodiscard]] QLabel& allowedLabel() const noexcept { return *allowed_; }
    [[nodiscard]] QPushButton& requestButton() const noexcept { return *request_; }
    [[nodiscard]] QPushButton& settingsButton() const noexcept { return *settings_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void showButtons();

    QLabel* title_;
    QLabel* description_;
    QLabel* allowed_;
    QPushButton* request_;
    QPushButton* settings_;
    bool authorized_ = false;
    bool canRequest_ = true;
    bool offersSettings_ = false;
};

} // namespace orvane::ui
