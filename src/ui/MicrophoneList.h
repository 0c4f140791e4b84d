#pragma once

#include "async/Published.h"
#include "speech/InputAudioDeviceStore.h"

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orvane::ui {

class ClickableRow;
class SymbolView;

// The machine's microphones, one line per device in the store's order: a mark and the device's
// name, the whole line (empty space included) a button that chooses the device. The chosen
// device is marked; with no choice, or a choice that is not listed, none is. Without
// microphones a text says so instead. It follows the store's list and choice as they change.
// The settings and the onboarding show it each in their own look.
class MicrophoneList final : public QWidget {
public:
    struct Style {
        int rowSpacing;           // between two lines
        bool dividers;            // a divider between two lines
        QMargins rowMargins;      // around the content of each line
        int markSpacing;          // between the mark and the name
        QSize markFrame;          // layout points
        int markSide;             // of the symbol in the frame
        QFont nameFont;           // the device's name
        const char* chosenMark;   // the chosen device's symbol, in the accent colour
        bool showsUnchosenMark;   // the others show a circle in the secondary colour, else only its room
        QFont emptyFont;          // the text without microphones, in the secondary colour
        QMargins emptyMargins;    // around that text
    };

    // One line, as shown.
    struct Row {
        std::string uid;
        ClickableRow* button;
        SymbolView* mark;
        QLabel* name;
    };

    MicrophoneList(speech::InputAudioDeviceStore& store, const QString& emptyText, Style style,
                   QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<Row>& rows() const noexcept { return rows_; }
    [[nodiscard]] QLabel& emptyLabel() const noexcept { return *empty_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void showChoice();
    void applyColors();

    speech::InputAudioDeviceStore& store_;
    const Style style_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<Row> rows_;
    std::vector<QWidget*> dividers_;
    std::vector<async::Subscription> subscriptions_;
};

} // namespace orvane::ui
