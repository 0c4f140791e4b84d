#pragma once

#include "app/AppModel.h"
#include "app/OnboardingFlowModel.h"
#include "app/OnboardingStatusRefresh.h"
#include "app/OnboardingStep.h"
#include "async/Executor.h"
#include "async/Published.h"
#include "platform/StringTables.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace orvane::ui {

class MicrophoneList;
class OnboardingPermissionRow;
class OnboardingProgressBar;
class PlainButton;
class PrimaryButton;
class ShortcutField;
class SpeechServerPanel;
class Spinner;
class SymbolView;
class TryItEditor;

// The first-run wizard: a header with the step's symbol, title and subtitle, the step's content
// (the last one offers to start the application at login), and a footer with the progress and the buttons that move through the steps (back, continue or
// finish, and skip in the top-right corner). It shows the flow state, the application model and
// its services, and calls their operations; while it is shown it keeps the onboarding's status
// refresh running, so that a permission granted in the system settings or a finished download
// opens its step without a click.
class OnboardingView final : public QWidget {
public:
    // `finish` is the last step's button; `mainExecutor` runs the tasks the view starts (the
    // periodic refresh, the microphone permission request).
    OnboardingView(app::AppModel& model, app::OnboardingFlowModel& flow, std::function<void()> finish,
                   const platform::StringTables& strings, async::Executor& mainExecutor, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The header and footer.
    [[nodiscard]] SymbolView& headerSymbol() const noexcept { return *headerSymbol_; }
    [[nodiscard]] QLabel& titleLabel() const noexcept { return *title_; }
    [[nodiscard]] QLabel& subtitleLabel() const noexcept { return *subtitle_; }
    [[nodiscard]] QLabel& progressText() const noexcept { return *progressText_; }
    [[nodiscard]] OnboardingProgressBar& progressBar() const noexcept { return *progressBar_; }
    [[nodiscard]] PlainButton& backButton() const noexcept { return *back_; }
    [[nodiscard]] PrimaryButton& mainButton() const noexcept { return *main_; }
    [[nodiscard]] PlainButton& skipButton() const noexcept { return *skip_; }
    // The content of the step shown.
    [[nodiscard]] QWidget& currentContent() const;
    [[nodiscard]] QWidget& content(app::OnboardingStep step) const;

    // The steps' contents.
    [[nodiscard]] QLabel& displayNameLabel() const noexcept { return *displayName_; }
    [[nodiscard]] OnboardingPermissionRow& microphonePermission() const noexcept { return *microphonePermission_; }
    [[nodiscard]] OnboardingPermissionRow& accessibilityPermission() const noexcept
    {
        return *accessibilityPermission_;
    }
    [[nodiscard]] QPushButton& recheckButton() const noexcept { return *recheck_; }
    [[nodiscard]] MicrophoneList& microphoneList() const noexcept { return *microphones_; }
    [[nodiscard]] QPushButton& microphoneRefreshButton() const noexcept { return *microphoneRefresh_; }
    [[nodiscard]] SymbolView& modelSymbol() const noexcept { return *modelSymbol_; }
    [[nodiscard]] QLabel& modelNameLabel() const noexcept { return *modelName_; }
    [[nodiscard]] QLabel& modelDescriptionLabel() const noexcept { return *modelDescription_; }
    // Null when the recogniser is no server of the user's.
    [[nodiscard]] SpeechServerPanel* speechServerPanel() const noexcept { return speechServer_; }
    [[nodiscard]] QLabel& modelStatusText() const noexcept { return *modelStatus_; }
    [[nodiscard]] Spinner& modelSpinner() const noexcept { return *modelSpinner_; }
    [[nodiscard]] QPushButton& modelDownloadButton() const noexcept { return *modelDownload_; }
    [[nodiscard]] ShortcutField& shortcutField() const noexcept { return *shortcutField_; }
    [[nodiscard]] QPushButton& shortcutButton() const noexcept { return *shortcutButton_; }
    [[nodiscard]] QLabel& tryExample() const noexcept { return *tryExample_; }
    [[nodiscard]] QLabel& tryInstruction() const noexcept { return *tryInstruction_; }
    [[nodiscard]] TryItEditor& tryEditor() const noexcept { return *tryEditor_; }
    [[nodiscard]] QLabel& completionMessage() const noexcept { return *completionMessage_; }
    [[nodiscard]] QCheckBox& startAtLoginSwitch() const noexcept { return *startAtLogin_; }
    // The note that login starts a build in its build folder; hidden for an installed program.
    [[nodiscard]] QLabel& startAtLoginNote() const noexcept { return *startAtLoginNote_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QWidget* makeHeader();
    [[nodiscard]] QWidget* makeFooter();
    [[nodiscard]] QWidget* makeWelcome();
    [[nodiscard]] QWidget* makePermissions();
    [[nodiscard]] QWidget* makeMicrophone();
    [[nodiscard]] QWidget* makeSpeechModel();
    [[nodiscard]] QWidget* makeShortcut();
    [[nodiscard]] QWidget* makeTryIt();
    [[nodiscard]] QWidget* makeCompletion();

    void pressMainButton();
    void toggleShortcutCapture();
    void stepChanged();
    void showStep();
    void showGate();
    void showPermissions();
    void showModelStatus();
    // The privacy text of the model: whether the voice leaves this machine.
    void showModelDescription();
    void showShortcut();
    void showTryItText();
    void showStartAtLogin();
    void applyColors();
    void placeSkipButton();

    app::AppModel& model_;
    app::OnboardingFlowModel& flow_;
    std::function<void()> finish_;
    const platform::StringTables& strings_;
    async::Executor& mainExecutor_;

    SymbolView* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::array<QWidget*, app::allOnboardingSteps.size()> contents_{};
    QLabel* progressText_ = nullptr;
    OnboardingProgressBar* progressBar_ = nullptr;
    PlainButton* back_ = nullptr;
    PrimaryButton* main_ = nullptr;
    PlainButton* skip_ = nullptr;

    QLabel* displayName_ = nullptr;
    OnboardingPermissionRow* microphonePermission_ = nullptr;
    OnboardingPermissionRow* accessibilityPermission_ = nullptr;
    QPushButton* recheck_ = nullptr;
    MicrophoneList* microphones_ = nullptr;
    QPushButton* microphoneRefresh_ = nullptr;
    SymbolView* modelSymbol_ = nullptr;
    QLabel* modelName_ = nullptr;
    QLabel* modelDescription_ = nullptr;
    SpeechServerPanel* speechServer_ = nullptr;
    QLabel* modelStatus_ = nullptr;
    Spinner* modelSpinner_ = nullptr;
    QPushButton* modelDownload_ = nullptr;
    ShortcutField* shortcutField_ = nullptr;
    QPushButton* shortcutButton_ = nullptr;
    QLabel* tryExample_ = nullptr;
    QLabel* tryInstruction_ = nullptr;
    TryItEditor* tryEditor_ = nullptr;
    QLabel* completionMessage_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QLabel* startAtLoginNote_ = nullptr;

    app::OnboardingStep shownStep_;
    app::OnboardingStatusRefresh statusRefresh_;
    std::vector<async::Subscription> subscriptions_;
};

} // namespace orvane::ui
