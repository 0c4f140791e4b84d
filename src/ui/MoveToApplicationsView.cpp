/*
 * Builds the move prompt as one centred column: icon, title, message, a failure text, a row with
 * the decline and move buttons, a spinner row, and a button that shows the application in the file
 * viewer. Clicks go straight to the controller's dontMove, startMove and openInFinder. Two
 * observations, one of isMoving and one of failureMessage, both funnel into showState. Each passes
 * its own new value and reads the other from the controller, so the widgets always reflect the
 * pair. The constructor ends with one showState call, so the widgets match the controller even
 * before either value changes.
 */
#include "ui/MoveToApplicationsView.h"

#include "relocation/MoveToApplicationsController.h"
#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/PlainButton.h"
#include "ui/PrimaryButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::ui {

namespace {

// A centred text that wraps, in `font` and `colour`.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = makeWrappingLabel(text, font, parent);
    // AlignTop keeps each text at the top of its box when the layout gives the label more height
    // than its lines need.
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColor(*label, colour);
    return label;
}

} // namespace

MoveToApplicationsView::MoveToApplicationsView(relocation::MoveToApplicationsController& controller,
                                               const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    // With auto-fill on, Qt paints the Window role behind the children. The copied palette then
    // gets the theme's window colour, which is derived from the current palette.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme::windowBackground(palette()));
    setPalette(background);
    // The fixed width of 430 sets how the labels wrap: after the 34-point side margins, the text
    // lines are 430 - 2 * 34 = 362 points wide.
    setFixedWidth(contentWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalMargin, verticalMargin, horizontalMargin, verticalMargin);
    column->setSpacing(spacing);
    // This stretch and the one after the last widget split any extra height, which centres the
    // content vertically.
    column->addStretch();

    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::icon("AppIcon", QSize(iconSide, iconSide), devicePixelRatioF()));
    icon->setFixedSize(iconSide, iconSide);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    title_ = wrappingLabel(localized(strings, "moveToApplications.title"),
                           theme::font(theme::TextStyle::title3, QFont::DemiBold), theme::primary(palette()), this);
    texts->addWidget(title_);
    message_ = wrappingLabel(localized(strings, "moveToApplications.message"), theme::font(theme::TextStyle::body),
                             theme::secondary(palette()), this);
    texts->addWidget(message_);
    // The failure label starts empty; showState fills it in and shows it only when the controller
    // reports a failure.
    failure_ = wrappingLabel({}, theme::font(theme::TextStyle::callout), theme::secondary(palette()), this);
    // The object name lets findChild or a style sheet find this label by name.
    failure_->setObjectName("failureMessage");
    texts->addWidget(failure_);
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    // The 4-point top margin adds to the column spacing, so the buttons sit 18 + 4 = 22 points
    // below the texts.
    buttons->setContentsMargins(0, buttonsTopMargin, 0, 0);
    buttons->setSpacing(buttonSpacing);
    // This stretch and the one after the move button centre the pair of buttons in the row.
    buttons->addStretch();
    dontMove_ = new PlainButton(localized(strings, "moveToApplications.dontMove"), theme::font(theme::TextStyle::body), this);
    dontMove_->setTextColor(theme::primary(palette()));
    buttons->addWidget(dontMove_, 0, Qt::AlignVCenter);
    move_ = new PrimaryButton(localized(strings, "moveToApplications.move"), this);
    buttons->addWidget(move_, 0, Qt::AlignVCenter);
    buttons->addStretch();
    column->addLayout(buttons);

    progress_ = new QWidget(this);
    progress_->setObjectName("progressRow");
    auto* progress = new QHBoxLayout(progress_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(progressSpacing);
    progress->addWidget(new Spinner(spinnerDiameter, progress_), 0, Qt::AlignVCenter);
    auto* moving = wrappingLabel(localized(strings, "moveToApplications.moving"), theme::font(theme::TextStyle::caption),
                                 theme::secondary(palette()), progress_);
    // The moving note is built by the wrapping helper, but here it is turned back to a single line
    // so it stays beside the spinner.
    moving->setWordWrap(false);
    progress->addWidget(moving, 0, Qt::AlignVCenter);
    column->addWidget(progress_, 0, Qt::AlignHCenter);

    openInFinder_ = new QPushButton(localized(strings, "moveToApplications.openInFinder"), this);
    openInFinder_->setFont(theme::font(theme::TextStyle::callout));
    column->addWidget(openInFinder_, 0, Qt::AlignHCenter);
    column->addStretch();

    // Each connection uses the view as its context, so Qt drops it when the view is destroyed; the
    // lambdas reach the controller through controller_.
    connect(dontMove_, &QAbstractButton::clicked, this, [this] { controller_.dontMove(); });
    connect(move_, &QAbstractButton::clicked, this, [this] { controller_.startMove(); });
    connect(openInFinder_, &QPushButton::clicked, this, [this] { controller_.openInFinder(); });

    // The subscriptions are kept in members so the observations last as long as the view. Each
    // callback pairs its new value with the controller's current value of the other.
    movingObservation_ = controller.isMoving().observe(
        [this](bool isMoving) { showState(isMoving, controller_.failureMessage().get()); });
    failureObservation_ = controller.failureMessage().observe(
        [this](const std::optional<std::string>& failure) { showState(controller_.isMoving().get(), failure); });
    showState(controller.isMoving().get(), controller.failureMessage().get());
}

// Example: isMoving false with a failure shows the message and the open button, enables both
// buttons and hides the spinner. isMoving true disables both buttons, shows the spinner and hides
// the open button. The failure text follows the failure value alone, not the moving state.
void MoveToApplicationsView::showState(bool isMoving, const std::optional<std::string>& failure)
{
    // The text is cleared when there is no failure, so a later failure never briefly shows an
    // older message.
    failure_->setText(failure ? toQString(*failure) : QString());
    failure_->setVisible(failure.has_value());
    dontMove_->setEnabled(!isMoving);
    move_->setEnabled(!isMoving);
    progress_->setVisible(isMoving);
    openInFinder_->setVisible(!isMoving && failure.has_value());
}

} // namespace orvane::ui
