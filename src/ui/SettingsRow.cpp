/*
 * Lays out one settings block: the number badge at the top left, and to its right a column with
 * the title and description above the block's content. The column stretches to fill the remaining
 * width. The description's secondary colour is set here and set again on each palette change, and
 * the accessors read the labels' texts back.
 */
#include "ui/SettingsRow.h"

#include "ui/Labels.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace orvane::ui {

namespace {

// The number in a circle of the accent colour.
class Badge final : public QLabel {
public:
    // Plain text, so the number is never read as markup; the fixed square makes the drawn ellipse
    // a circle.
    Badge(const QString& text, QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(theme::font(theme::TextStyle::caption, QFont::DemiBold));
        setAlignment(Qt::AlignCenter);
        setFixedSize(theme::badgeDiameter, theme::badgeDiameter);
    }

protected:
    // Paints the accent circle and the white text itself, in place of QLabel's own drawing.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::accent(palette()));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SettingsRow::SettingsRow(int number, const QString& title, const QString& description, QWidget* content,
                         QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme::rowMargin, theme::rowMargin, theme::rowMargin, theme::rowMargin);
    layout->setSpacing(16);

    // The default locale writes the number, with that locale's own digits.
    badge_ = new Badge(QLocale().toString(number), this);
    layout->addWidget(badge_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(3);
    title_ = makeWrappingLabel(title, theme::font(theme::TextStyle::headline), this);
    description_ = makeWrappingLabel(description, theme::font(theme::TextStyle::callout), this);
    setTextColor(*description_, theme::secondary(palette()));
    titleBlock->addWidget(title_);
    titleBlock->addWidget(description_);
    column->addLayout(titleBlock);
    content->setParent(this);
    column->addWidget(content);
    // Stretch 1 gives the column all the width the fixed badge leaves.
    layout->addLayout(column, 1);
}

void SettingsRow::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the description's colour follows.
    if (event->type() == QEvent::PaletteChange) setTextColor(*description_, theme::secondary(palette()));
    QWidget::changeEvent(event);
}

QString SettingsRow::badgeText() const
{
    return badge_->text();
}

QString SettingsRow::title() const
{
    return title_->text();
}

QString SettingsRow::description() const
{
    return description_->text();
}

void SettingsRow::setDescription(const QString& description)
{
    description_->setText(description);
}

} // namespace orvane::ui
