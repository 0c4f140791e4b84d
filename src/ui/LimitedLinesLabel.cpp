/*
 * Lays the text out with QTextLayout at a given width and keeps at most the maximum number of
 * lines, the last of which takes all remaining text and elides it. sizeHint measures at the text's
 * one-line width capped at the maximum text width; paintEvent lays out again at the widget's
 * actual width. Changes of text, maximum width or font call updateGeometry so that the layouts ask
 * for the size again.
 */
#include "ui/LimitedLinesLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

LimitedLinesLabel::LimitedLinesLabel(int maximumLines, QWidget* parent)
    : QWidget(parent), maximumLines_(std::max(1, maximumLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LimitedLinesLabel::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void LimitedLinesLabel::setMaximumTextWidth(int width)
{
    maximumTextWidth_ = std::max(1, width);
    updateGeometry();
    update();
}

QStringList LimitedLinesLabel::lines(int width) const
{
    QStringList result;
    // Empty text or a width of zero or less yields no lines; sizeHint still reserves one.
    if (text_.isEmpty() || width <= 0) return result;
    QTextLayout layout(text_, font());
    QTextOption option;
    // A word longer than the width is broken inside it instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a maximum of 2, the first line is taken as laid out and the second, created when
        // one line is kept, receives everything after it; with a maximum of 1 the very first line
        // takes the whole text.
        if (result.size() == maximumLines_ - 1) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = text_.mid(line.textStart());
            result.push_back(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space left at the break, so a leading-aligned line does not start or
        // end with it.
        result.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

QSize LimitedLinesLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int oneLine = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
    const int width = std::min(oneLine, maximumTextWidth_);
    // At least one line, so an empty label still has a line's height.
    const auto count = std::max<qsizetype>(1, lines(width).size());
    return {width, static_cast<int>(count) * metrics.lineSpacing()};
}

void LimitedLinesLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int top = 0;
    const QStringList drawn = lines(width());
    // In a box taller than the lines need, they are centred vertically.
    const int needed = static_cast<int>(drawn.size()) * metrics.lineSpacing();
    if (height() > needed) top = (height() - needed) / 2;
    for (const QString& line : drawn) {
        painter.drawText(QRect(0, top, width(), metrics.lineSpacing()), Qt::AlignLeading | Qt::AlignVCenter, line);
        top += metrics.lineSpacing();
    }
}

void LimitedLinesLabel::changeEvent(QEvent* event)
{
    // A new font changes every measurement, so the size hint is invalidated before the base
    // handler runs.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
