/*
 * Builds the widget that edits the speech server's address and model and shows the result of the
 * last server check. The constructor lays out the two fields, an address-problem label, a status
 * line (symbol, text, "check again" button) and labels that depend on the variant. It then
 * subscribes to the app model's server status. Committing a field goes through SpeechServerSetup,
 * which may refuse an address. A stored address runs the optional callback and asks for a fresh
 * check, whose published result repaints the status line through showStatus. Text colours are
 * recomputed on every status change and on every palette change.
 */
#include "ui/SpeechServerPanel.h"

#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>

namespace orvane::ui {

namespace {

using platform::SpeechServerAddressProblem;
using platform::SpeechServerStatus;

// Maps each address problem to its string-table key. A value outside the listed cases falls back
// to the notAnAddress key, so the label always gets a key.
std::string_view problemKey(SpeechServerAddressProblem problem)
{
    switch (problem) {
    case SpeechServerAddressProblem::notAnAddress: return "speechServer.address.problem.notAnAddress";
    case SpeechServerAddressProblem::unsupportedScheme: return "speechServer.address.problem.unsupportedScheme";
    case SpeechServerAddressProblem::secureWebSocket: return "speechServer.address.problem.secureWebSocket";
    case SpeechServerAddressProblem::credentials: return "speechServer.address.problem.credentials";
    case SpeechServerAddressProblem::fragment: return "speechServer.address.problem.fragment";
    }
    return "speechServer.address.problem.notAnAddress";
}

// An empty optional means no result yet, shown as "checking". The ".format" keys receive the
// address as their argument in showStatus. Any unlisted value falls back to the no-address key.
std::string_view statusKey(const std::optional<SpeechServerStatus>& status)
{
    if (!status) return "speechServer.status.checking";
    switch (*status) {
    case SpeechServerStatus::connected: return "speechServer.status.connected.format";
    case SpeechServerStatus::notReachable: return "speechServer.status.notReachable.format";
    case SpeechServerStatus::wrongKind: return "speechServer.status.wrongKind.format";
    case SpeechServerStatus::noAddress: return "speechServer.status.noAddress";
    }
    return "speechServer.status.noAddress";
}

// A label for a shell command: the fixed-width system font at the caption's point size, wrapped,
// and selectable by mouse and keyboard so the text can be copied.
QLabel* commandLabel(const QString& command, QWidget* parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(theme::font(theme::TextStyle::caption).pointSizeF());
    auto* label = makeWrappingLabel(command, font, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// The fields start from what SpeechServerSetup holds now. The model field's placeholder is the
// setup's default model, so an empty field shows that default as a hint.
SpeechServerPanel::SpeechServerPanel(app::AppModel& model, platform::SpeechServerSetup& setup,
                                     const platform::StringTables& strings, Variant variant,
                                     std::function<void()> addressStored, QWidget* parent)
    : QWidget(parent), appModel_(model), setup_(setup), strings_(strings), addressStored_(std::move(addressStored))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QFont caption = theme::font(theme::TextStyle::caption);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    auto* addressLabel = makeLabel(localized(strings_, "speechServer.address.label"), caption, this);
    address_ = new QLineEdit(toQString(setup_.address()), this);
    address_->setPlaceholderText(localized(strings_, "speechServer.address.placeholder"));
    auto* modelLabel = makeLabel(localized(strings_, "speechServer.model.label"), caption, this);
    model_ = new QLineEdit(toQString(setup_.model()), this);
    model_->setPlaceholderText(toQString(setup_.defaultModel()));
    fields->addWidget(addressLabel, 0, 0);
    fields->addWidget(address_, 0, 1);
    fields->addWidget(modelLabel, 1, 0);
    fields->addWidget(model_, 1, 1);
    fields->setColumnStretch(1, 1);
    column->addLayout(fields);

    // Starts empty and hidden; only commitAddress fills and shows it, when setAddress reports a
    // problem.
    problem_ = makeWrappingLabel(QString(), caption, this);
    problem_->hide();
    column->addWidget(problem_);

    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    // The symbol's box is square and sized from the same 13 as the status text's font, so the two
    // line up.
    const int side = theme::symbolSide(13);
    statusSymbol_ = new SymbolView(QSize(side, side), side, this);
    statusText_ = makeWrappingLabel(QString(), theme::systemFont(13), this);
    checkAgain_ = new QPushButton(localized(strings_, "speechServer.checkAgain"), this);
    statusLine->addWidget(statusSymbol_, 0, Qt::AlignVCenter);
    statusLine->addWidget(statusText_, 1);
    statusLine->addWidget(checkAgain_, 0, Qt::AlignVCenter);
    column->addLayout(statusLine);

    // The onboarding adds a title, then two pairs of a description and a copyable command. Only
    // the title joins secondaryLabels_, so the descriptions and commands keep the default text
    // colour.
    if (variant == Variant::onboarding) {
        auto* howTo = makeWrappingLabel(localized(strings_, "speechServer.howto.title"), caption, this);
        column->addWidget(howTo);
        column->addWidget(makeWrappingLabel(localized(strings_, "speechServer.howto.vosk"), caption, this));
        column->addWidget(commandLabel(localized(strings_, "speechServer.howto.vosk.command"), this));
        column->addWidget(makeWrappingLabel(localized(strings_, "speechServer.howto.whisper"), caption, this));
        column->addWidget(commandLabel(localized(strings_, "speechServer.howto.whisper.command"), this));
        secondaryLabels_.push_back(howTo);
    }
    // The settings variant adds a single note from "speechServer.noApiKeys", drawn in the
    // secondary colour.
    if (variant == Variant::settings) {
        auto* apiKeys = makeWrappingLabel(localized(strings_, "speechServer.noApiKeys"), caption, this);
        column->addWidget(apiKeys);
        secondaryLabels_.push_back(apiKeys);
    }
    // The two field captions are secondary in both variants. showStatus repaints everything in
    // this list, so these labels follow palette changes.
    secondaryLabels_.insert(secondaryLabels_.end(), {addressLabel, modelLabel});

    // editingFinished fires on Return or when focus leaves. Each commit first compares with the
    // stored value, so leaving an unchanged field stores nothing.
    connect(address_, &QLineEdit::editingFinished, this, [this] { commitAddress(); });
    connect(model_, &QLineEdit::editingFinished, this, [this] { commitModel(); });
    // The button only asks for a refresh. The panel changes once the new status is published
    // through the subscription below.
    connect(checkAgain_, &QPushButton::clicked, this, [this] { appModel_.refreshSpeechModelStatus(); });
    // The lambda ignores the published value and rereads the status in showStatus. The
    // subscription is kept in subscription_ for the panel's lifetime. The call after it paints the
    // initial state.
    subscription_ = appModel_.observeSpeechServerStatus([this](const auto&) { showStatus(); });
    showStatus();
}

void SpeechServerPanel::commitAddress()
{
    // Trimmed before comparing and storing, so " host " and "host" count as the same address.
    const std::string typed = address_->text().trimmed().toStdString();
    // Typing back the stored address after a refused one clears the old problem message without
    // storing anything.
    if (typed == setup_.address()) {
        problem_->hide();
        return;
    }
    // setAddress returns a problem when it refuses the address. The refused text then stays in the
    // field with its reason below, and neither the callback nor a new check runs.
    if (const auto problem = setup_.setAddress(typed)) {
        problem_->setText(localized(strings_, problemKey(*problem)));
        problem_->show();
        return;
    }
    problem_->hide();
    // Writes the trimmed text back so the field shows exactly what was stored.
    address_->setText(toQString(typed));
    // The callback is optional (its default argument is empty). The refresh afterwards checks the
    // newly stored address.
    if (addressStored_) addressStored_();
    appModel_.refreshSpeechModelStatus();
}

void SpeechServerPanel::commitModel()
{
    // Same trim-and-compare as the address, but setModel reports no problem. Every changed model
    // is stored, and no status check is started.
    const std::string typed = model_->text().trimmed().toStdString();
    if (typed == setup_.model()) return;
    setup_.setModel(typed);
    model_->setText(toQString(typed));
}

void SpeechServerPanel::showStatus()
{
    const auto status = appModel_.speechServerStatus();
    // Comparing an empty optional with a value is false, so "still checking" is not "connected".
    const bool connected = status == SpeechServerStatus::connected;
    // Primary while connected or still checking, orange otherwise. For example, notReachable gives
    // an orange exclamation mark. No status yet hides the symbol and shows the checking text in
    // primary.
    const QColor color = connected || !status ? theme::primary(palette()) : theme::orange(palette());
    statusSymbol_->setSymbol(connected ? "checkmark.circle" : "exclamationmark.circle", color);
    statusSymbol_->setHidden(!status);
    // The setup's current address is the single argument; only the ".format" keys are meant to
    // place it in the text.
    statusText_->setText(localizedFormat(strings_, statusKey(status), {setup_.address()}));
    setTextColor(*statusText_, color);
    // The problem label and the secondary labels are coloured here too, so this one method
    // repaints every palette-derived text colour.
    setTextColor(*problem_, theme::orange(palette()));
    const QColor secondary = theme::secondary(palette());
    for (QLabel* label : secondaryLabels_) setTextColor(*label, secondary);
}

void SpeechServerPanel::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the colours chosen from the palette follow.
    if (event->type() == QEvent::PaletteChange) showStatus();
    // The base handler still runs, so Qt's own palette handling is kept.
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
