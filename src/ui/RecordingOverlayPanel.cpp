#include "ui/RecordingOverlayPanel.h"

#include "ui/RecordingOverlayView.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace orvane::ui {

namespace {

using pipeline::RecordingOverlayMode;

[[maybe_unused]] bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The rounded shape of the panel as a region of whole pixels, for the window mask.
QRegion roundedRegion(QSize size)
{
    const double radius = theme::panelCornerRadius;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

RecordingOverlayPanel::RecordingOverlayPanel(std::shared_ptr<const platform::StringTables> strings, Environment environment)
    : strings_(std::move(strings)), environment_(std::move(environment))
{
}

RecordingOverlayPanel::~RecordingOverlayPanel() = default;

std::string RecordingOverlayPanel::messageText(const RecordingOverlayState& state, const platform::StringTables& strings)
{
    if (!state.text.empty()) return state.text;
    switch (state.mode) {
    case RecordingOverlayMode::recording:
    case RecordingOverlayMode::processing:
        return {};
    case RecordingOverlayMode::copied:
        return strings.text("overlay.copied");
    case RecordingOverlayMode::failure:
        return strings.text("overlay.failed");
    }
    return {};
}

void RecordingOverlayPanel::show(RecordingOverlayMode mode, const std::string& text, float audioLevel)
{
    assert(onGuiThread());
    const RecordingOverlayState state{mode, text, audioLevel};
    if (!panel_) makePanel();
    const bool changed = !frameState_ || frameState_->mode != mode || frameState_->text != text;
    // The desktop's setting is read when the content changes, not at every level update.
    if (changed) reduceMotion_ = environment_.reduceMotion && environment_.reduceMotion();
    view_->setState(state, reduceMotion_);
    frameState_ = state;
    if (panel_->isVisible()) {
        if (changed) reposition();
        panel_->raise();
        return;
    }
    // Shows that come before the answer only change what the panel will show.
    if (appearing_) return;
    appearing_ = true;
    focusRequest_ = environment_.locateFocus([this](const platform::FocusLocation& focus) { placeOnScreenOf(focus); });
}

void RecordingOverlayPanel::hide()
{
    assert(onGuiThread());
    appearing_ = false;
    focusRequest_.reset();
    if (panel_) panel_->hide();
}

void RecordingOverlayPanel::placeOnScreenOf(const platform::FocusLocation& focus)
{
    screen_ = screenOfFocus(focus);
    reposition();
    if (!std::exchange(appearing_, false)) return;
    panel_->show();
    panel_->raise();
}

void RecordingOverlayPanel::makePanel()
{
    const bool compositing = environment_.isCompositing && environment_.isCompositing();
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                                    Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                                    Qt::WindowTransparentForInput);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel_->setAttribute(Qt::WA_TranslucentBackground, compositing);
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setObjectName("recordingOverlay");
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new RecordingOverlayView(*strings_, panel_.get());
    view_->setBackgroundOpacity(compositing ? translucentBackgroundOpacity : 1.0);
    layout->addWidget(view_);
}

void RecordingOverlayPanel::reposition()
{
    if (!panel_ || !view_) return;
    const QSize fitting = view_->fittingSize(proposedSize);
    const QScreen* screen = screen_ ? screen_.data() : QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty()) return;
        screen = screens.front();
    }
    const QSize size = fitting.expandedTo(minimumSize);
    const QRect area = screen->availableGeometry();
    const int x = area.x() + static_cast<int>(std::lround(area.width() / 2.0 - size.width() / 2.0));
    const int y = area.y() + area.height() - bottomDistance - size.height();
    panel_->setGeometry(QRect(QPoint(x, y), size));
    const bool compositing = environment_.isCompositing && environment_.isCompositing();
    if (compositing)
        panel_->clearMask();
    else
        panel_->setMask(roundedRegion(size));
    panel_->repaint();
}

} // namespace orvane::ui
