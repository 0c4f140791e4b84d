#pragma once

#include "app/AppModel.h"
#include "async/Published.h"
#include "platform/SpeechServerSetup.h"
#include "platform/StringTables.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::ui {

class SymbolView;

// The speech server's part of the speech-model rows of the settings and the onboarding: the
// server's address and model, editable and stored when the field is committed (Return, or the
// focus leaving it); the status of the last check, with the address it concerns; and "Check
// again". An address that is not taken stays in its field with the reason below it, and nothing
// is stored. The settings' variant adds that services needing an API key are not supported yet;
// the onboarding's a short how-to: one command to copy for each kind of server.
class SpeechServerPanel final : public QWidget {
public:
    enum class Variant { settings, onboarding };

    // `addressStored` runs after every stored change of the address (for the texts that say
    // whether the voice leaves the machine).
    SpeechServerPanel(app::AppModel& model, platform::SpeechServerSetup& setup, const platform::StringTables& strings,
                      Variant variant, std::function<void()> addressStored = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit& addressField() const noexcept { return *address_; }
    [[nodiscard]] QLineEdit& modelField() const noexcept { return *model_; }
    [[nodiscard]] QLabel& addressProblem() const noexcept { return *problem_; }
    [[nodiscard]] QLabel& statusText() const noexcept { return *statusText_; }
    [[nodiscard]] QPushButton& checkAgainButton() const noexcept { return *checkAgain_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void commitAddress();
    void commitModel();
    void showStatus();

    app::AppModel& appModel_;
    platform::SpeechServerSetup& setup_;
    const platform::StringTables& strings_;
    std::function<void()> addressStored_;

    QLineEdit* address_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLabel* problem_ = nullptr;
    SymbolView* statusSymbol_ = nullptr;
    QLabel* statusText_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
    std::vector<QLabel*> secondaryLabels_;
    async::Subscription subscription_;
};

} // namespace orvane::ui
