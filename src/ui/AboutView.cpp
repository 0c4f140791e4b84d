#include "ui/AboutView.h"

#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane::ui {

AboutView::AboutView(const std::string& displayName, const std::string& versionString,
                     const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme::windowBackground(palette()));
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);
    layout->setSpacing(spacing);
    layout->addStretch();

    icon_ = new QLabel(this);
    icon_->setPixmap(SymbolIcon::icon("AppIcon", QSize(iconSide, iconSide), devicePixelRatioF()));
    icon_->setFixedSize(iconSide, iconSide);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    name_ = new QLabel(QString::fromStdString(displayName), this);
    name_->setFont(theme::font(theme::TextStyle::headline));
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_, 0, Qt::AlignHCenter);

    version_ = new QLabel(QString::fromStdString(strings.format("about.version.format", {versionString})), this);
    version_->setFont(theme::font(theme::TextStyle::body));
    QPalette secondary = version_->palette();
    secondary.setColor(QPalette::WindowText, theme::secondary(palette()));
    version_->setPalette(secondary);
    version_->setAlignment(Qt::AlignCenter);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_, 0, Qt::AlignHCenter);

    layout->addStretch();
}

} // namespace orvane::ui
