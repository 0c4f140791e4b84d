#include "ui/RecordingOverlayPanel.h"

#include "ui/RecordingOverlayView.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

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

// What `prepare` draws: every mode, the failure with the localized message and with one that
// mixes the scripts a message can hold (kanji, hiragana, katakana, full-width punctuation, Latin
// letters and digits), each shaped for the first time by its own font.
std::vector<RecordingOverlayState> preparedStates()
{
    return {
        {RecordingOverlayMode::recording, "", 0},
        {RecordingOverlayMode::processing, "", 0},
        {RecordingOverlayMode::copied, "", 0},
        {RecordingOverlayMode::failure, "", 0},
        {RecordingOverlayMode::failure, "マイクを開始できませんでした。The speech server at ws://127.0.0.1:2700 doesn’t answer.", 0},
    };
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
    preparation_.reset();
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

void RecordingOverlayPanel::prepare()
{
    assert(onGuiThread());
    if (frameState_ || preparation_) return;
    preparation_ = std::make_unique<QObject>();
    prepareFrom(0);
}

void RecordingOverlayPanel::prepareFrom(std::size_t step)
{
    QTimer::singleShot(0, preparation_.get(), [this, step] {
        const auto states = preparedStates();
        if (step == 0) {
            if (!panel_) makePanel();
            // The native window, with the application's icon drawn for it.
            panel_->winId();
            // The screen's image of the panel, at its largest: a later size reuses its memory.
            panel_->backingStore()->resize(proposedSize);
        } else if (step <= states.size()) {
            drawOffScreen(states[step - 1]);
        } else {
            view_->setState({}, false);
            preparation_.release()->deleteLater();
            return;
        }
        prepareFrom(step + 1);
    });
}

void RecordingOverlayPanel::drawOffScreen(const RecordingOverlayState& state)
{
    view_->setState(state, false);
    panel_->resize(view_->fittingSize(proposedSize).expandedTo(minimumSize));
    const double ratio = panel_->devicePixelRatioF();
    QImage image(panel_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    panel_->render(&image);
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
    // The panel's size is the content's fitting size alone: a minimum the layout kept from an
    // earlier, larger content would hold it wide.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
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
