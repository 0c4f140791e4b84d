/*
 * Builds the plain-text labels the views share and adjusts them afterwards: a wrapping variant, a
 * row that centres a label between two equal stretches, a width fixed to the widest line of the
 * label's text, and a text colour set in the widget's palette. centredLine and fitWidth work as a
 * pair: fitWidth fixes the label to its text's width and the stretches then centre it.
 */
#include "ui/Labels.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPalette>

#include <algorithm>

namespace orvane::ui {

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text makes characters such as "<" in user text show as typed instead of being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = makeLabel(text, font, parent);
    // Also marks the label's height as depending on its width, which the layouts then ask for.
    label->setWordWrap(true);
    return label;
}

QWidget* centredLine(QLabel* label)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(1);
    return line;
}

void fitWidth(QLabel& label, int maximumWidth)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    // Each '\n' starts a line of its own, so the widest line sets the width; for "ab\nabcdef" it
    // is "abcdef".
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The text width gets 2 pixels and the label's left and right margins added, then maximumWidth
    // caps it so a longer text wraps; widest 100 and margins 4 and 4 under a maximum of 300 give
    // 110.
    label.setFixedWidth(
        std::min(maximumWidth, widest + 2 + label.contentsMargins().left() + label.contentsMargins().right()));
}

void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    // Only the Active and Inactive groups change, so a disabled widget keeps the palette's
    // disabled colours.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget.setPalette(palette);
}

} // namespace orvane::ui
