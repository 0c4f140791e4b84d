/*
 * Builds one permission row (a status symbol, a title over an optional detail, a request button
 * and a settings button) and works out the settings button's title from the permission controller.
 * `setState` and `setActions` each store one flag and then call `showButtons`, so the request
 * button's visibility always depends on both flags together. The constructor calls `setActions`
 * before `setState`, so a new row starts with the request button shown and the settings button
 * hidden.
 */
#include "ui/PermissionRow.h"

#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::ui {

std::optional<QString> privacySettingsButtonTitle(const app::PermissionController& permissions,
                                                  const platform::StringTables& strings, std::string_view anchor)
{
    const auto opener = permissions.privacySettingsOpener(anchor);
    // No opener means nothing would open, so the caller offers no button at all.
    if (!opener) return std::nullopt;
    // An empty opener name means the system's own settings open, so the title names no tool.
    if (opener->empty()) return localized(strings, "permission.open.settings");
    return localizedFormat(strings, "permission.open.tool.format", {*opener});
}

PermissionRow::PermissionRow(const QString& title, const QString& detail, const QString& requestTitle,
                             std::function<void()> requestAction, std::function<void()> settingsAction, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const int side = theme::symbolSide(13);
    symbol_ = new SymbolView(QSize(side, side), side, this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = makeLabel(title, theme::systemFont(13), this);
    detail_ = makeWrappingLabel(detail, theme::font(theme::TextStyle::caption), this);
    // With an empty detail the label is hidden, leaving only the title line.
    detail_->setHidden(detail.isEmpty());
    setTextColor(*detail_, theme::secondary(palette()));
    texts->addWidget(title_);
    texts->addWidget(detail_);
    request_ = new QPushButton(requestTitle, this);
    settings_ = new QPushButton(this);
    // A lone title line is centred beside the symbol; with a detail below it, the symbol is
    // aligned to the top, next to the title.
    layout->addWidget(symbol_, 0, detail.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addWidget(request_);
    layout->addWidget(settings_);
    // The actions are moved into the lambdas, so the row's connections own them and the caller's
    // copies are no longer used.
    connect(request_, &QPushButton::clicked, this, [action = std::move(requestAction)] { action(); });
    connect(settings_, &QPushButton::clicked, this, [action = std::move(settingsAction)] { action(); });
    setActions(true, std::nullopt);
    setState(app::PermissionState::notDetermined);
}

void PermissionRow::setState(app::PermissionState state)
{
    // Only `authorized` counts as granted; every other state gets the empty circle and keeps the
    // request button available.
    authorized_ = state == app::PermissionState::authorized;
    if (authorized_)
        symbol_->setSymbol("checkmark.circle.fill", theme::green(palette()));
    else
        symbol_->setSymbol("circle", theme::secondary(palette()));
    showButtons();
}

void PermissionRow::setActions(bool canRequest, const std::optional<QString>& settingsTitle)
{
    canRequest_ = canRequest;
    settings_->setVisible(settingsTitle.has_value());
    if (settingsTitle) settings_->setText(*settingsTitle);
    showButtons();
}

void PermissionRow::showButtons()
{
    request_->setVisible(canRequest_ && !authorized_);
}

void PermissionRow::changeEvent(QEvent* event)
{
    // The view that owns the row redraws the status symbol; the detail is the row's own.
    if (event->type() == QEvent::PaletteChange) setTextColor(*detail_, theme::secondary(palette()));
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
