/*
 * Shows one permission as a row: title and description on the left; on the right, a granted note,
 * a request button and a settings button. showButtons chooses which of these three are visible
 * from three flags. setState sets authorized_, setActions sets canRequest_ and offersSettings_,
 * and each setter recomputes visibility at once. The constructor calls setActions(true, nullopt)
 * and then setState(notDetermined), so a new row shows only the request button until its owner
 * says otherwise. The secondary text colours are applied again whenever the palette changes.
 */
#include "ui/OnboardingPermissionRow.h"

#include "ui/Labels.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::ui {

OnboardingPermissionRow::OnboardingPermissionRow(const QString& title, const QString& description,
                                                 const QString& allowedText, const QString& requestTitle,
                                                 std::function<void()> requestAction,
                                                 std::function<void()> settingsAction, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 13, 14, 13);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = makeWrappingLabel(title, theme::font(theme::TextStyle::body, QFont::Medium), this);
    description_ = makeWrappingLabel(description, theme::font(theme::TextStyle::caption), this);
    texts->addWidget(title_);
    texts->addWidget(description_);
    // Stretch 1 lets the texts take the free width, which pushes the note and the buttons to the
    // right edge.
    layout->addLayout(texts, 1);
    allowed_ = makeLabel(allowedText, theme::font(theme::TextStyle::caption), this);
    request_ = new QPushButton(requestTitle, this);
    settings_ = new QPushButton(this);
    settings_->setFont(theme::font(theme::TextStyle::caption));
    layout->addWidget(allowed_);
    layout->addWidget(request_);
    layout->addWidget(settings_);
    // The callbacks are moved into the click handlers, and an empty one would throw
    // std::bad_function_call when clicked.
    connect(request_, &QPushButton::clicked, this, [action = std::move(requestAction)] { action(); });
    connect(settings_, &QPushButton::clicked, this, [action = std::move(settingsAction)] { action(); });
    applyColors();
    setActions(true, std::nullopt);
    setState(app::PermissionState::notDetermined);
}

void OnboardingPermissionRow::setState(app::PermissionState state)
{
    authorized_ = state == app::PermissionState::authorized;
    showButtons();
}

void OnboardingPermissionRow::setActions(bool canRequest, const std::optional<QString>& settingsTitle)
{
    canRequest_ = canRequest;
    offersSettings_ = settingsTitle.has_value();
    // With nullopt the button keeps its old title but is hidden, since offersSettings_ is now
    // false.
    if (settingsTitle) settings_->setText(*settingsTitle);
    showButtons();
}

// Authorized shows only the note. Otherwise the request button shows if canRequest_ is set and the
// settings button if offersSettings_ is set, so both, one or neither may appear.
void OnboardingPermissionRow::showButtons()
{
    allowed_->setVisible(authorized_);
    request_->setVisible(canRequest_ && !authorized_);
    settings_->setVisible(offersSettings_ && !authorized_);
}

// Only the description and the granted note take the secondary colour; the title keeps the
// palette's normal text colour.
void OnboardingPermissionRow::applyColors()
{
    const QColor secondary = theme::secondary(palette());
    setTextColor(*description_, secondary);
    setTextColor(*allowed_, secondary);
}

void OnboardingPermissionRow::changeEvent(QEvent* event)
{
    // theme::secondary is derived from the palette, so a light/dark switch needs the colours
    // applied again before the base handler runs.
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
