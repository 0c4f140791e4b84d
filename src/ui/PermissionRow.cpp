#include "ui/PermissionRow.h"

#include "ui/Labels.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace orvane::ui {

PermissionRow::PermissionRow(const QString& title, const QString& requestTitle, const QString& settingsTitle,
                             std::function<void()> requestAction, std::function<void()> settingsAction, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const int side = theme::symbolSide(13);
    symbol_ = new SymbolView(QSize(side, side), side, this);
    title_ = makeLabel(title, theme::systemFont(13), this);
    request_ = new QPushButton(requestTitle, this);
    settings_ = new QPushButton(settingsTitle, this);
    layout->addWidget(symbol_);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(request_);
    layout->addWidget(settings_);
    connect(request_, &QPushButton::clicked, this, [action = std::move(requestAction)] { action(); });
    connect(settings_, &QPushButton::clicked, this, [action = std::move(settingsAction)] { action(); });
    setState(app::PermissionState::notDetermined);
}

void PermissionRow::setState(app::PermissionState state)
{
    const bool authorized = state == app::PermissionState::authorized;
    if (authorized)
        symbol_->setSymbol("checkmark.circle.fill", theme::green(palette()));
    else
        symbol_->setSymbol("circle", theme::secondary(palette()));
    request_->setVisible(!authorized);
}

} // namespace orvane::ui
