#pragma once

#include "async/Published.h"
#include "platform/StringTables.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace orvane::relocation {
class MoveToApplicationsController;
}

namespace orvane::ui {

class PlainButton;
class PrimaryButton;

// The content of the prompt that offers to move the application into an Applications folder:
// the icon, the offer, and the buttons to decline or to move; while the move runs, a spinner
// and a note with both buttons disabled; after a failure, its message and a button that shows
// the application in the file viewer. It follows the controller's published state and calls its
// operations; `controller` must outlive the view.
class MoveToApplicationsView final : public QWidget {
public:
    static constexpr int contentWidth = 430;
    static constexpr int spacing = 18;
    static constexpr int horizontalMargin = 34;
    static constexpr int verticalMargin = 28;
    static constexpr int iconSide = 72;
    static constexpr int textSpacing = 9;
    static constexpr int buttonSpacing = 12;
    static constexpr int buttonsTopMargin = 4;
    static constexpr int progressSpacing = 8;
    static constexpr int spinnerDiameter = 16;

    MoveToApplicationsView(relocation::MoveToApplicationsController& controller, const platform::StringTables& strings,
                           QWidget* parent = nullptr);

    // The parts, for tests.
    [[nodiscard]] QLabel& title() const noexcept { return *title_; }
    [[nodiscard]] QLabel& message() const noexcept { return *message_; }
    [[nodiscard]] QLabel& failureMessage() const noexcept { return *failure_; }
    [[nodiscard]] PlainButton& dontMoveButton() const noexcept { return *dontMove_; }
    [[nodiscard]] PrimaryButton& moveButton() const noexcept { return *move_; }
    [[nodiscard]] QWidget& progressRow() const noexcept { return *progress_; }
    [[nodiscard]] QPushButton& openInFinderButton() const noexcept { return *openInFinder_; }

private:
    void showState(bool isMoving, const std::optional<std::string>& failure);

    relocation::MoveToApplicationsController& controller_;
    QLabel* title_;
    QLabel* message_;
    QLabel* failure_;
    PlainButton* dontMove_;
    PrimaryButton* move_;
    QWidget* progress_;
    QPushButton* openInFinder_;
    async::Subscription movingObservation_;
    async::Subscription failureObservation_;
};

} // namespace orvane::ui
