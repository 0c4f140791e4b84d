/*
 * Builds the about window's content as one centred column: the application icon, its name and a
 * localized version line. Stretches above and below hold the column in the vertical middle. The
 * labels are kept as members so callers can reach them through the accessors.
 */
#include "ui/AboutView.h"

#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane::ui {

AboutView::AboutView(const std::string& displayName, const std::string& versionString,
                     const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent)
{
    // Without auto-fill the widget would not paint its palette's window colour, so the themed
    // background set below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme::windowBackground(palette()));
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);
    layout->setSpacing(spacing);
    layout->addStretch();

    icon_ = new QLabel(this);
    // The pixmap is rendered for the widget's device pixel ratio so it stays sharp on high-density
    // screens, while the label is fixed to the same logical side.
    icon_->setPixmap(SymbolIcon::icon("AppIcon", QSize(iconSide, iconSide), devicePixelRatioF()));
    icon_->setFixedSize(iconSide, iconSide);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    name_ = makeLabel(toQString(displayName), theme::font(theme::TextStyle::headline), this);
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_, 0, Qt::AlignHCenter);

    // The version string is inserted into the localized "about.version.format" template, and the
    // label is made selectable so the text can be copied.
    version_ = makeLabel(localizedFormat(strings, "about.version.format", {versionString}),
                         theme::font(theme::TextStyle::body), this);
    setTextColor(*version_, theme::secondary(palette()));
    version_->setAlignment(Qt::AlignCenter);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_, 0, Qt::AlignHCenter);

    // This second stretch balances the first, keeping the content vertically centred.
    layout->addStretch();
}

} // namespace orvane::ui
