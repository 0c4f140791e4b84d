/*
 * Lays out a notice with the application icon at the top left and, beside it, a column with the
 * title, the message and a right-aligned dismiss button. The caller's dismiss function is moved
 * into the button's click handler and runs on each click.
 */
#include "ui/NoticeView.h"

#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::ui {

NoticeView::NoticeView(const std::string& title, const std::string& message, std::function<void()> dismiss,
                       const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent)
{
    // The palette's window colour is the window background.
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    // 16 points between the icon and the text column; the text column's own items are 8 points
    // apart.
    layout->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::icon("AppIcon", QSize(iconSide, iconSide), devicePixelRatioF()));
    icon->setFixedSize(iconSide, iconSide);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    title_ = makeWrappingLabel(toQString(title), theme::font(theme::TextStyle::headline), this);
    message_ = makeWrappingLabel(toQString(message), theme::font(theme::TextStyle::body), this);
    dismiss_ = new QPushButton(localized(strings, "notice.dismiss"), this);
    // Makes the dismiss button the default button, the one a dialog presses on Enter.
    dismiss_->setDefault(true);
    texts->addWidget(title_);
    texts->addWidget(message_);
    // The stretch pushes the button to the bottom when the row is taller than the texts need.
    texts->addStretch(1);
    texts->addWidget(dismiss_, 0, Qt::AlignRight);
    // Stretch factor 1 gives the text column all the width the fixed 48-point icon leaves.
    layout->addLayout(texts, 1);
    // `dismiss` must hold a callable: calling an empty std::function throws
    // std::bad_function_call.
    connect(dismiss_, &QPushButton::clicked, this, [action = std::move(dismiss)] { action(); });
}

} // namespace orvane::ui
