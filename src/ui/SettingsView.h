#pragma once

#include "app/AppModel.h"
#include "async/Executor.h"
#include "async/Published.h"
#include "pipeline/InputTiming.h"
#include "platform/StringTables.h"
#include "ui/SettingsMenuActions.h"

#include <QWidget>

#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane::ui {

class ClickableRow;
class FillerSettingsView;
class MicrophoneList;
class PermissionRow;
class SettingsRow;
class ShortcutField;
class SpeechServerPanel;
class SymbolView;

// The settings: one scrolling column with a header, seven numbered rows (shortcut, input timing,
// microphone, permissions, speech model, filler words, start at login) and a footer. It shows what the
// application model and its services publish, redraws when they change, and hands every choice
// to them; nothing is kept here. Below the column, a row with what the tray menu would offer
// (history, about, updates, quit) for desktops without a system tray, hidden until the shell
// asks for it. Where the recogniser is a server of the user's, the speech-model row also sets
// that server up (SpeechServerPanel), and its text says whether the voice leaves the machine.
class SettingsView final : public QWidget {
public:
    // `mainExecutor` runs the tasks the view starts (the microphone permission request).
    SettingsView(app::AppModel& model, const platform::StringTables& strings, async::Executor& mainExecutor,
                 SettingsMenuActions menuActions = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows or hides the row that stands in for the tray menu.
    void setMenuRowShown(bool shown);

    [[nodiscard]] QScrollArea& scrollArea() const noexcept { return *scroll_; }
    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& subtitleLabel() const noexcept { return *subtitle_; }
    [[nodiscard]] const std::vector<SettingsRow*>& rows() const noexcept { return rows_; }
    [[nodiscard]] ShortcutField& shortcutField() const noexcept { return *shortcutField_; }
    [[nodiscard]] QLabel& shortcutHint() const noexcept { return *shortcutHint_; }
    [[nodiscard]] ClickableRow& timingOption(pipeline::InputTiming timing) const;
    [[nodiscard]] SymbolView& timingMark(pipeline::InputTiming timing) const;
    [[nodiscard]] MicrophoneList& microphoneList() const noexcept { return *microphones_; }
    [[nodiscard]] QPushButton& microphoneRefreshButton() const noexcept { return *microphoneRefresh_; }
    [[nodiscard]] PermissionRow& microphonePermission() const noexcept { return *microphonePermission_; }
    [[nodiscard]] PermissionRow& accessibilityPermission() const noexcept { return *accessibilityPermission_; }
    [[nodiscard]] SymbolView& modelStatusSymbol() const noexcept { return *modelSymbol_; }
    [[nodiscard]] QLabel& modelStatusText() const noexcept { return *modelText_; }
    [[nodiscard]] QPushButton& modelDownloadButton() const noexcept { return *modelDownload_; }
    // Null when the recogniser is no server of the user's.
    [[nodiscard]] SpeechServerPanel* speechServerPanel() const noexcept { return speechServer_; }
    [[nodiscard]] FillerSettingsView& fillerSettings() const noexcept { return *filler_; }
    [[nodiscard]] QCheckBox& startAtLoginSwitch() const noexcept { return *startAtLogin_; }
    // The note that login starts a build in its build folder; hidden for an installed program.
    [[nodiscard]] QLabel& startAtLoginNote() const noexcept { return *startAtLoginNote_; }
    [[nodiscard]] QLabel& footerLabel() const noexcept { return *footer_; }
    [[nodiscard]] QWidget& menuRow() const noexcept { return *menuRow_; }
    // The menu row's buttons, in order, those with an action only.
    [[nodiscard]] const std::vector<QPushButton*>& menuButtons() const noexcept { return menuButtons_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TimingOption {
        ClickableRow* button;
        SymbolView* mark;
    };

    [[nodiscard]] QWidget* makeHeader();
    [[nodiscard]] QWidget* makeShortcutContent();
    [[nodiscard]] QWidget* makeTimingContent();
    [[nodiscard]] QWidget* makeMicrophoneContent();
    [[nodiscard]] QWidget* makePermissionsContent();
    [[nodiscard]] QWidget* makeModelContent();
    [[nodiscard]] QWidget* makeStartAtLoginContent();
    [[nodiscard]] QWidget* makeMenuRow(SettingsMenuActions actions);
    void addRow(QVBoxLayout& column, int number, std::string_view titleKey, std::string_view descriptionKey,
                QWidget* content);

    void toggleShortcutCapture();
    void showShortcut();
    void showTiming();
    void showPermissions();
    void showModelStatus();
    void showStartAtLogin();
    // The row's privacy text: whether the voice leaves this machine.
    void showModelDescription();
    void showEverything();

    app::AppModel& model_;
    const platform::StringTables& strings_;
    async::Executor& mainExecutor_;

    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::vector<SettingsRow*> rows_;
    ShortcutField* shortcutField_ = nullptr;
    QLabel* shortcutHint_ = nullptr;
    std::vector<TimingOption> timingOptions_;
    std::vector<QLabel*> secondaryLabels_; // drawn in the secondary colour
    MicrophoneList* microphones_ = nullptr;
    QPushButton* microphoneRefresh_ = nullptr;
    PermissionRow* microphonePermission_ = nullptr;
    PermissionRow* accessibilityPermission_ = nullptr;
    SymbolView* modelSymbol_ = nullptr;
    QLabel* modelText_ = nullptr;
    QPushButton* modelDownload_ = nullptr;
    SettingsRow* modelRow_ = nullptr;
    SpeechServerPanel* speechServer_ = nullptr;
    FillerSettingsView* filler_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QLabel* startAtLoginNote_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* menuRow_ = nullptr;
    std::vector<QPushButton*> menuButtons_;

    std::vector<async::Subscription> subscriptions_;
};

} // namespace orvane::ui
