#pragma once

#include "platform/StringTables.h"
#include "ui/RecordingOverlayState.h"

#include <QSize>
#include <QWidget>

class QLabel;

namespace orvane::ui {

class LevelMeter;
class LimitedLinesLabel;
class Spinner;

// The content of the recording overlay, drawn from a RecordingOverlayState on a rounded,
// slightly translucent panel background with a faint border:
// - recording: a red dot and the level meter, in a fixed 132 × 44 frame;
// - processing: a small spinner in a fixed 64 × 44 frame;
// - copied: the clipboard symbol and the message, at most 420 wide, the message in two lines
//   at most;
// - failure: an orange warning symbol and the message, laid out as copied.
class RecordingOverlayView final : public QWidget {
public:
    static constexpr QSize recordingSize{132, 44};
    static constexpr QSize processingSize{64, 44};
    static constexpr int rowSpacing = 10;
    static constexpr int horizontalMargin = 14;
    static constexpr int verticalMargin = 10;
    static constexpr int maximumMessageRowWidth = 420;
    static constexpr int recordingDotDiameter = 9;
    static constexpr double messageTextSize = 13;
    static constexpr int messageLineLimit = 2;
    static constexpr int spinnerDiameter = 16;
    static constexpr double borderWidth = 1;
    static constexpr double borderOpacity = 0.12;

    explicit RecordingOverlayView(const platform::StringTables& strings, QWidget* parent = nullptr);

    // Shows `state`; `reduceMotion` calms the level meter.
    void setState(const RecordingOverlayState& state, bool reduceMotion);
    [[nodiscard]] const RecordingOverlayState& state() const noexcept { return state_; }

    // The opacity of the panel's background: below 1 where the desktop composes translucent
    // windows.
    void setBackgroundOpacity(double opacity);

    // The size the content asks for when offered at most `proposal`.
    [[nodiscard]] QSize fittingSize(QSize proposal) const;
    [[nodiscard]] QSize sizeHint() const override;

    // The parts, for tests: the meter, the spinner, the message's symbol and text.
    [[nodiscard]] LevelMeter& levelMeter() const noexcept { return *meter_; }
    [[nodiscard]] Spinner& spinner() const noexcept { return *spinner_; }
    [[nodiscard]] QLabel& symbol() const noexcept { return *symbol_; }
    [[nodiscard]] LimitedLinesLabel& message() const noexcept { return *message_; }
    // The row of the current mode: recordingRow, processingRow or messageRow.
    [[nodiscard]] QWidget& recordingRow() const noexcept { return *recordingRow_; }
    [[nodiscard]] QWidget& processingRow() const noexcept { return *processingRow_; }
    [[nodiscard]] QWidget& messageRow() const noexcept { return *messageRow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateSymbol();
    [[nodiscard]] int symbolSide() const;

    const platform::StringTables& strings_;
    RecordingOverlayState state_;
    double backgroundOpacity_ = 1;
    QWidget* recordingRow_;
    LevelMeter* meter_;
    QWidget* processingRow_;
    Spinner* spinner_;
    QWidget* messageRow_;
    QLabel* symbol_;
    LimitedLinesLabel* message_;
};

} // namespace orvane::ui
