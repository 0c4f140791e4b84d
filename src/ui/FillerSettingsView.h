#pragma once

#include "async/Published.h"
#include "base/Uuid.h"
#include "filler/FillerEntry.h"
#include "filler/FillerRemovalSettingsStore.h"
#include "platform/StringTables.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace orvane::ui {

class Divider;
class PlainButton;
class SymbolView;

// The filler words of the settings: the on/off switch, the judge of contextual words (built in,
// or a language-model server with its address and model), a warning while contextual judging
// cannot run, the words with their modes (each can be changed or deleted), a line to add a word,
// and a button that restores the built-in list. Every action goes straight to the store, which
// saves at once; the view keeps only the word being typed and its mode, and an address it refused.
// While shown it asks for the judge's status every two seconds, so that the warning follows a
// server that starts, stops or loads a model.
class FillerSettingsView final : public QWidget {
public:
    // One word of the list, as shown.
    struct EntryRow {
        base::Uuid id;
        QWidget* row;
        QLabel* text;
        QComboBox* mode;
        PlainButton* deleteButton;
        Divider* divider; // null after the last row
    };

    FillerSettingsView(filler::FillerRemovalSettingsStore& settings, const platform::StringTables& strings,
                       QWidget* parent = nullptr);
    ~FillerSettingsView() override;

    static constexpr int statusPollMilliseconds = 2000;

    [[nodiscard]] QCheckBox& enabledSwitch() const noexcept { return *enabled_; }
    [[nodiscard]] QComboBox& judgePicker() const noexcept { return *judge_; }
    [[nodiscard]] QWidget& serverFields() const noexcept { return *serverFields_; }
    [[nodiscard]] QLineEdit& endpointField() const noexcept { return *endpoint_; }
    [[nodiscard]] QLineEdit& modelField() const noexcept { return *model_; }
    [[nodiscard]] QLabel& endpointError() const noexcept { return *endpointError_; }
    [[nodiscard]] QTimer& statusPoll() const noexcept { return *statusPoll_; }
    [[nodiscard]] QWidget& assistantStatusLine() const noexcept { return *statusLine_; }
    [[nodiscard]] QLabel& assistantStatusText() const noexcept { return *statusText_; }
    [[nodiscard]] QScrollArea& wordList() const noexcept { return *list_; }
    [[nodiscard]] const std::vector<EntryRow>& entryRows() const noexcept { return rows_; }
    [[nodiscard]] QLineEdit& newEntryField() const noexcept { return *newText_; }
    [[nodiscard]] QComboBox& newEntryMode() const noexcept { return *newMode_; }
    [[nodiscard]] QPushButton& addButton() const noexcept { return *add_; }
    [[nodiscard]] QPushButton& resetButton() const noexcept { return *reset_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QComboBox* makeModePicker(QWidget* parent) const;
    void showEnabled();
    void showJudge();
    void storeEndpoint();
    void showAssistantStatus();
    void showEntries();
    void rebuildRows();
    void updateAddButton();
    void addEntry();

    filler::FillerRemovalSettingsStore& settings_;
    const platform::StringTables& strings_;

    QCheckBox* enabled_;
    QComboBox* judge_;
    QWidget* serverFields_;
    QLineEdit* endpoint_;
    QLineEdit* model_;
    QLabel* endpointError_;
    QTimer* statusPoll_;
    QWidget* statusLine_;
    SymbolView* statusSymbol_;
    QLabel* statusText_;
    QScrollArea* list_;
    QVBoxLayout* rowsLayout_;
    std::vector<EntryRow> rows_;
    QLineEdit* newText_;
    QComboBox* newMode_;
    QPushButton* add_;
    QPushButton* reset_;

    std::vector<async::Subscription> subscriptions_;
};

} // namespace orvane::ui
