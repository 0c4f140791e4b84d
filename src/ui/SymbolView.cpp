/*
 * Keeps which symbol or icon a fixed-size widget shows and draws it centred on every paint, asking
 * SymbolIcon for a fresh pixmap at the widget's current device pixel ratio. The three setters pass
 * through one private step that records kind, name and colour and schedules a repaint only when
 * one of them changed. paintEvent picks the SymbolIcon call by kind: symbols are fitted into the
 * `side` square, icons into the whole frame. No pixmap is kept between paints.
 */
#include "ui/SymbolView.h"

#include "ui/SymbolIcon.h"

#include <QPainter>

namespace orvane::ui {

SymbolView::SymbolView(QSize frame, int side, QWidget* parent) : QWidget(parent), frame_(frame), side_(side)
{
    setFixedSize(frame_);
}

void SymbolView::setFrame(QSize frame, int side)
{
    frame_ = frame;
    side_ = side;
    // update is needed because `side` can change while the frame size stays the same, and then no
    // resize would trigger a repaint.
    setFixedSize(frame_);
    update();
}

void SymbolView::setSymbol(std::string name, const QColor& color)
{
    show(Kind::symbol, std::move(name), color);
}

void SymbolView::setIcon(std::string name)
{
    show(Kind::icon, std::move(name), QColor());
}

void SymbolView::setTemplateIcon(std::string name, const QColor& color)
{
    show(Kind::templateIcon, std::move(name), color);
}

void SymbolView::show(Kind kind, std::string name, const QColor& color)
{
    // An identical request returns without a repaint; the same name under another kind still
    // repaints, because the kind is part of the comparison.
    if (kind == kind_ && name == name_ && color == color_) return;
    kind_ = kind;
    name_ = std::move(name);
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    // The state after construction, before any setter, paints nothing.
    if (name_.empty()) return;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap;
    switch (kind_) {
    case Kind::symbol: pixmap = SymbolIcon::symbol(name_, side_, color_, ratio); break;
    case Kind::icon: pixmap = SymbolIcon::icon(name_, frame_, ratio); break;
    case Kind::templateIcon: pixmap = SymbolIcon::templateIcon(name_, frame_, color_, ratio); break;
    }
    // The device-independent size turns the pixmap's pixels back into layout points, so the offset
    // is in the widget's own units: a 20-point drawing in a 32-wide frame sits at x = 6.
    const QSizeF drawn = pixmap.deviceIndependentSize();
    QPainter painter(this);
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), pixmap);
}

} // namespace orvane::ui
