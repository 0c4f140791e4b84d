#pragma once

#include "app/PermissionState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace orvane::ui {

class SymbolView;

// One permission in the settings: a status symbol (a green filled check once granted, an empty
// circle otherwise), its name, and the buttons to ask for it (only while not granted) and to
// open the system's privacy settings.
class PermissionRow final : public QWidget {
public:
    PermissionRow(const QString& title, const QString& requestTitle, const QString& settingsTitle,
                  std::function<void()> requestAction, std::function<void()> settingsAction, QWidget* parent = nullptr);

    void setState(app::PermissionState state);

    [[nodiscard]] SymbolView& statusSymbol() const noexcept { return *symbol_; }
    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QPushButton& requestButton() const noexcept { return *request_; }
    [[nodiscard]] QPushButton& settingsButton() const noexcept { return *settings_; }

private:
    SymbolView* symbol_;
    QLabel* title_;
    QPushButton* request_;
    QPushButton* settings_;
};

} // namespace orvane::ui
