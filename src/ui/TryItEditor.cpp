#include "ui/TryItEditor.h"

#include <QMouseEvent>

namespace orvane::ui {

TryItEditor::TryItEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rounded panel behind the editor is its background.
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    setStyleSheet(QString());
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
}

void TryItEditor::mousePressEvent(QMouseEvent* event)
{
    // An explicit request, carrying the click's time, is what window managers honour.
    if (QWidget* top = window(); !top->isActiveWindow()) {
        top->raise();
        top->activateWindow();
    }
    QPlainTextEdit::mousePressEvent(event);
}

} // namespace orvane::ui
