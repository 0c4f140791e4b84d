#pragma once

#include "app/PermissionController.h"
#include "app/PermissionState.h"
#include "platform/StringTables.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QLabel;
class QPushButton;

namespace orvane::ui {

class SymbolView;

// The title of the button that opens the privacy settings for `anchor`, naming the tool that
// opens ("Open pavucontrol") or the system's settings ("Open Settings"); nullopt when nothing
// would open, and so no button is offered.
[[nodiscard]] std::optional<QString> privacySettingsButtonTitle(const app::PermissionController& permissions,
                                                                const platform::StringTables& strings,
                                                                std::string_view anchor);

// One permission in the settings: a status symbol (a green filled check once granted, an empty
// circle otherwise), its name over an optional detail (what is really checked), and the buttons
// to ask for it (only while not granted, and only where asking can change it) and to open the
// system's privacy settings (only where something opens).
class PermissionRow final : public QWidget {
public:
    // `detail` may be empty: no detail line.
    PermissionRow(const QString& title, const QString& detail, const QString& requestTitle,
                  std::function<void()> requestAction, std::function<void()> settingsAction, QWidget* parent = nullptr);

    void setState(app::PermissionState state);
    // Which buttons act: asking for the permission, and opening the settings under the title
    // `settingsTitle` (nullopt: nothing opens).
    void setActions(bool canRequest, const std::optional<QString>& settingsTitle);

    [[nodiscard]] SymbolView& statusSymbol() const noexcept { return *symbol_; }
    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& detailLabel() const noexcept { return *detail_; }
    [[nodiscard]] QPushButton& requestButton() const noexcept { return *request_; }
    [[nodiscard]] QPushButton& settingsButton() const noexcept { return *settings_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showButtons();

    SymbolView* symbol_;
    QLabel* title_;
    QLabel* detail_;
    QPushButton* request_;
    QPushButton* settings_;
    bool authorized_ = false;
    bool canRequest_ = true;
};

} // namespace orvane::ui
