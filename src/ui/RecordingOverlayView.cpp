/*
 * Builds the overlay's content as three stacked rows (recording, processing and message), of which
 * `setState` leaves only the current mode's row visible. `setState` also fixes the recording or
 * processing row to its frame, passes the level to the meter or the message text to the label, and
 * redraws the symbol when needed. `fittingSize` then reports the size the panel should take, and
 * `sizeHint` asks it without a limit. `paintEvent` draws the rounded background at the set opacity
 * with an inner border, and a palette change redraws the symbol in the new colours.
 */
#include "ui/RecordingOverlayView.h"

#include "ui/LevelMeter.h"
#include "ui/LimitedLinesLabel.h"
#include "ui/Localized.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/Spinner.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::ui {

namespace {

using pipeline::RecordingOverlayMode;

constexpr const char* copiedSymbol = "doc.on.clipboard";
constexpr const char* failureSymbol = "exclamationmark.triangle.fill";

// The recording mode's red dot.
class RecordingDot final : public QWidget {
public:
    // The widget is a square of the dot's diameter, and `paintEvent` fills its whole rect, so the
    // widget's side is the dot's size.
    explicit RecordingDot(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(RecordingOverlayView::recordingDotDiameter, RecordingOverlayView::recordingDotDiameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The system red of light and dark appearance.
        painter.setBrush(theme::isDark(palette()) ? QColor(255, 69, 58) : QColor(255, 59, 48));
        painter.drawEllipse(rect());
    }
};

// The recording and message rows share these margins and spacing. Inside the recording row's fixed
// 132 × 44 frame, that leaves 104 × 24 for the dot and the meter.
QHBoxLayout* messageLikeRow(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(RecordingOverlayView::horizontalMargin, RecordingOverlayView::verticalMargin,
                               RecordingOverlayView::horizontalMargin, RecordingOverlayView::verticalMargin);
    layout->setSpacing(RecordingOverlayView::rowSpacing);
    return layout;
}

} // namespace

// `strings_` is kept as a reference, so the string tables must outlive the view. The closing
// `setState` with the default state (recording mode, empty text, level 0) hides the other rows and
// fixes the recording row. Since the mode does not change there, the symbol is first drawn when a
// message mode comes.
RecordingOverlayView::RecordingOverlayView(const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent), strings_(strings)
{
    // Leaves the area outside the rounded shape unpainted, so the rounded edge and the
    // background's opacity show.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    recordingRow_ = new QWidget(this);
    recordingRow_->setObjectName("recordingRow");
    auto* recording = messageLikeRow(recordingRow_);
    recording->addStretch();
    recording->addWidget(new RecordingDot(recordingRow_), 0, Qt::AlignVCenter);
    meter_ = new LevelMeter(recordingRow_);
    recording->addWidget(meter_, 0, Qt::AlignVCenter);
    recording->addStretch();
    layout->addWidget(recordingRow_, 0, Qt::AlignCenter);

    processingRow_ = new QWidget(this);
    processingRow_->setObjectName("processingRow");
    auto* processing = new QHBoxLayout(processingRow_);
    processing->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(spinnerDiameter, processingRow_);
    processing->addWidget(spinner_, 0, Qt::AlignCenter);
    layout->addWidget(processingRow_, 0, Qt::AlignCenter);

    messageRow_ = new QWidget(this);
    messageRow_->setObjectName("messageRow");
    auto* message = messageLikeRow(messageRow_);
    symbol_ = new QLabel(messageRow_);
    symbol_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    message->addWidget(symbol_, 0, Qt::AlignVCenter);
    message_ = new LimitedLinesLabel(messageLineLimit, messageRow_);
    message_->setFont(theme::systemFont(messageTextSize));
    message->addWidget(message_, 0, Qt::AlignVCenter);
    message->addStretch();
    // Added without an alignment, the message row spans the view's width, unlike the two centred
    // fixed rows.
    layout->addWidget(messageRow_);

    setState(state_, false);
}

void RecordingOverlayView::setState(const RecordingOverlayState& state, bool reduceMotion)
{
    const bool modeChanged = state.mode != state_.mode;
    state_ = state;
    recordingRow_->setVisible(state.mode == RecordingOverlayMode::recording);
    processingRow_->setVisible(state.mode == RecordingOverlayMode::processing);
    const bool showsMessage = state.mode == RecordingOverlayMode::copied || state.mode == RecordingOverlayMode::failure;
    messageRow_->setVisible(showsMessage);
    switch (state.mode) {
    case RecordingOverlayMode::recording:
        recordingRow_->setFixedSize(recordingSize);
        meter_->setLevel(state.audioLevel, reduceMotion);
        break;
    case RecordingOverlayMode::processing:
        processingRow_->setFixedSize(processingSize);
        break;
    case RecordingOverlayMode::copied:
    case RecordingOverlayMode::failure:
        message_->setText(toQString(RecordingOverlayPanel::messageText(state, strings_)));
        break;
    }
    // A change of mode redraws the symbol (copied to failure swaps its shape and colour), and so
    // does any message state. Level updates in the recording mode skip it.
    if (modeChanged || showsMessage) updateSymbol();
    // The size hint depends on the mode and the message, so the layout is told to ask for it
    // again.
    updateGeometry();
    update();
}

void RecordingOverlayView::setBackgroundOpacity(double opacity)
{
    // Out-of-range values are pinned: 1.3 draws as 1 and -0.2 as 0.
    backgroundOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

int RecordingOverlayView::symbolSide() const
{
    return theme::symbolSide(messageTextSize);
}

// The symbol is drawn at the widget's device pixel ratio so it stays sharp on high-density
// screens. Its colour comes from the palette, which is why `changeEvent` redraws it. The failure
// mode gets the warning symbol in orange; every other mode gets the clipboard symbol.
void RecordingOverlayView::updateSymbol()
{
    const bool failure = state_.mode == RecordingOverlayMode::failure;
    const QColor colour = failure ? theme::orange(palette()) : theme::primary(palette());
    symbol_->setPixmap(SymbolIcon::symbol(failure ? failureSymbol : copiedSymbol, symbolSide(), colour,
                                          devicePixelRatioF()));
    symbol_->setFixedSize(symbolSide(), symbolSide());
    symbol_->setAccessibleName(failure ? failureSymbol : copiedSymbol);
}

// Sets the label's maximum text width before asking its hint. Example, for a message state offered
// 448 wide with symbol side s: the row width is min(420, 448) = 420 and the chrome is 2 × 14 + s +
// 10 = 38 + s, so the label wraps at 382 − s. A text of w × h then gives min(420, 38 + s + w) ×
// (20 + max(s, h)). A proposal narrower than the chrome still leaves the label a width of 1.
QSize RecordingOverlayView::fittingSize(QSize proposal) const
{
    QSize size;
    switch (state_.mode) {
    case RecordingOverlayMode::recording:
        size = recordingSize;
        break;
    case RecordingOverlayMode::processing:
        size = processingSize;
        break;
    case RecordingOverlayMode::copied:
    case RecordingOverlayMode::failure: {
        const int rowWidth = std::min(maximumMessageRowWidth, proposal.width());
        const int chrome = 2 * horizontalMargin + symbolSide() + rowSpacing;
        message_->setMaximumTextWidth(std::max(1, rowWidth - chrome));
        const QSize text = message_->sizeHint();
        size = QSize(std::min(rowWidth, chrome + text.width()),
                     2 * verticalMargin + std::max(symbolSide(), text.height()));
        break;
    }
    }
    // The result never exceeds the proposal: a recording state offered 100 × 120 gets 100 × 44.
    return size.boundedTo(proposal);
}

QSize RecordingOverlayView::sizeHint() const
{
    return fittingSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void RecordingOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme::panelCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, theme::withOpacity(theme::windowBackground(palette()), backgroundOpacity_));
    // The border lies inside the shape: its stroke is centred on a path half its width inside.
    const double inset = borderWidth / 2;
    QPainterPath border;
    // With the 1-wide border, the path is inset by 0.5 and its radius shrinks by 0.5, so the
    // stroke's curve stays concentric with the fill's.
    border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.setPen(QPen(theme::withOpacity(theme::primary(palette()), borderOpacity), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void RecordingOverlayView::changeEvent(QEvent* event)
{
    // Only the symbol holds a colour taken once from the palette; the background and border read
    // the palette on each paint.
    if (event->type() == QEvent::PaletteChange) updateSymbol();
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
