/*
 * Builds the settings window: a scroll area holding a header, seven numbered SettingsRows
 * separated by dividers and a footer, with a row of menu buttons below it that stays hidden until
 * `setMenuRowShown`. Controls write straight to the AppModel when used. The model's observers,
 * registered once every control exists, call the matching show method, which rewrites those
 * controls from the model. `showEverything` runs every show method and resets the colour of the
 * labels gathered in `secondaryLabels_`; it runs at the end of construction and on each palette
 * change. The show methods dereference the widgets the make methods create, so the make methods
 * must run first.
 */
#include "ui/SettingsView.h"

#include "async/Spawn.h"
#include "ui/ClickableRow.h"
#include "ui/Divider.h"
#include "ui/FillerSettingsView.h"
#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/MicrophoneList.h"
#include "ui/PermissionRow.h"
#include "ui/SettingsRow.h"
#include "ui/ShortcutField.h"
#include "ui/SpeechServerPanel.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane::ui {

namespace {

using pipeline::InputTiming;
using speech::SpeechModelStatus;

// The shortcut field keeps this size whatever the shortcut's text.
constexpr QSize shortcutFieldSize{180, 34};

// The microphones as a list of choices, like the input timing's options.
MicrophoneList::Style microphoneListStyle()
{
    const int side = theme::symbolSide(13);
    return {
        .rowSpacing = 8,
        .dividers = false,
        .rowMargins = QMargins(),
        .markSpacing = 8,
        .markFrame = QSize(side, side),
        .markSide = side,
        .nameFont = theme::systemFont(13),
        .chosenMark = "largecircle.fill.circle",
        .showsUnchosenMark = true,
        .emptyFont = theme::font(theme::TextStyle::caption),
        .emptyMargins = QMargins(),
    };
}

// The position of the timing's option in `timingOptions_`. Batch is 0 and any other timing is 1,
// which matches only while `pipeline::allInputTimings`, the order in which the options are made,
// lists batch first.
std::size_t timingIndex(InputTiming timing)
{
    return timing == InputTiming::batch ? 0 : 1;
}

struct ModelStatusLook {
    std::string_view textKey;
    const char* symbol;
};

// "Not installed" and "downloading" share the download arrow, so only the text tells them apart.
// The return after the switch covers values outside the enumerators, which are shown as
// unsupported.
ModelStatusLook modelStatusLook(SpeechModelStatus status)
{
    switch (status) {
    case SpeechModelStatus::unsupported: return {"settings.model.unsupported", "exclamationmark.circle"};
    case SpeechModelStatus::supported: return {"settings.model.not.installed", "arrow.down.circle"};
    case SpeechModelStatus::downloading: return {"settings.model.downloading", "arrow.down.circle"};
    case SpeechModelStatus::installed: return {"settings.model.installed", "checkmark.circle"};
    }
    return {"settings.model.unsupported", "exclamationmark.circle"};
}

// A container without margins or spacing of its own, laid out by `layout`.
template <typename Layout>
QWidget* container(Layout*& layout, int spacing)
{
    auto* widget = new QWidget;
    layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

SettingsView::SettingsView(app::AppModel& model, const platform::StringTables& strings, async::Executor& mainExecutor,
                           SettingsMenuActions menuActions, QWidget* parent)
    : QWidget(parent), model_(model), strings_(strings), mainExecutor_(mainExecutor)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The column resizes with the viewport, so labels wrap to its width and never scroll sideways.
    // The vertical bar is always shown, so the width does not jump when the content outgrows the
    // window.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll_);
    column->setBackgroundRole(QPalette::Window);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    columnLayout->addWidget(makeHeader());
    columnLayout->addWidget(new Divider(column));
    addRow(*columnLayout, 1, "settings.shortcut.title", "settings.shortcut.description", makeShortcutContent());
    addRow(*columnLayout, 2, "settings.inputTiming.title", "settings.inputTiming.description", makeTimingContent());
    addRow(*columnLayout, 3, "settings.microphone.title", "settings.microphone.description", makeMicrophoneContent());
    addRow(*columnLayout, 4, "settings.permissions.title", "settings.permissions.description",
           makePermissionsContent());
    addRow(*columnLayout, 5, "settings.model.title", "settings.model.description", makeModelContent());
    // Taken right after the fifth row is added, before the filler row becomes the last one;
    // `showModelDescription` writes into this row.
    modelRow_ = rows_.back();
    filler_ = new FillerSettingsView(model_.fillerRemovalSettings(), strings_);
    addRow(*columnLayout, 6, "settings.filler.title", "settings.filler.description", filler_);
    addRow(*columnLayout, 7, "settings.login.title", "settings.login.description", makeStartAtLoginContent());
    columnLayout->addWidget(new Divider(column));
    QVBoxLayout* footerLayout = nullptr;
    QWidget* footer = container(footerLayout, 0);
    footerLayout->setContentsMargins(theme::rowMargin, theme::rowMargin, theme::rowMargin, theme::rowMargin);
    footer_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::caption), footer);
    secondaryLabels_.push_back(footer_);
    footerLayout->addWidget(footer_);
    columnLayout->addWidget(footer);
    // A window taller than the column leaves the room below it.
    columnLayout->addStretch(1);
    scroll_->setWidget(column);
    outer->addWidget(scroll_, 1);

    // The menu row sits outside the scroll area, so it stays at the bottom while the settings
    // scroll.
    menuRow_ = makeMenuRow(std::move(menuActions));
    outer->addWidget(menuRow_);
    menuRow_->hide();

    auto& capture = model_.shortcutCapture();
    auto& permissions = model_.permissions();
    // The shortcut field follows both the shortcut and whether capture is running, and the model
    // status follows both the status and the busy flag, so each pair shares one show method.
    subscriptions_.push_back(model_.observeShortcut([this](const auto&) { showShortcut(); }));
    subscriptions_.push_back(capture.observeIsCapturing([this](const bool&) { showShortcut(); }));
    subscriptions_.push_back(model_.observeInputTiming([this](const auto&) { showTiming(); }));
    subscriptions_.push_back(permissions.observeMicrophone([this](const auto&) { showPermissions(); }));
    subscriptions_.push_back(permissions.observeAccessibility([this](const auto&) { showPermissions(); }));
    subscriptions_.push_back(model_.observeSpeechModelStatus([this](const auto&) { showModelStatus(); }));
    subscriptions_.push_back(model_.observeIsSpeechModelBusy([this](const bool&) { showModelStatus(); }));
    subscriptions_.push_back(model_.startAtLogin().observeIsEnabled([this](const bool&) { showStartAtLogin(); }));
    // Fills every control from the model once all controls and subscriptions exist.
    showEverything();
}

SettingsView::~SettingsView() = default;

void SettingsView::addRow(QVBoxLayout& column, int number, std::string_view titleKey, std::string_view descriptionKey,
                          QWidget* content)
{
    // The divider under the header already precedes the first row, so only each later row gets one
    // above it here.
    if (!rows_.empty()) column.addWidget(new Divider);
    auto* row = new SettingsRow(number, localized(strings_, titleKey), localized(strings_, descriptionKey), content);
    rows_.push_back(row);
    column.addWidget(row);
}

QWidget* SettingsView::makeHeader()
{
    QVBoxLayout* layout = nullptr;
    QWidget* header = container(layout, 6);
    layout->setContentsMargins(theme::rowMargin, theme::rowMargin, theme::rowMargin, theme::rowMargin);
    title_ = makeWrappingLabel(localized(strings_, "settings.title"),
                               theme::font(theme::TextStyle::title2, QFont::DemiBold), header);
    // The subtitle starts empty; `showTiming` writes it, along with the footer and the shortcut
    // hint.
    subtitle_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::body), header);
    secondaryLabels_.push_back(subtitle_);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    return header;
}

QWidget* SettingsView::makeShortcutContent()
{
    QHBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 12);
    shortcutField_ = new ShortcutField({.fontSize = 13,
                                        .cornerRadius = theme::controlCornerRadius,
                                        .borderOpacity = theme::fieldBorderOpacity,
                                        .horizontalPadding = 8},
                                       content);
    shortcutField_->setFixedSize(shortcutFieldSize);
    // The click only toggles capture in the model; the field changes when the capture observer
    // calls `showShortcut`.
    connect(shortcutField_, &QAbstractButton::clicked, this, [this] { toggleShortcutCapture(); });
    shortcutHint_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::caption), content);
    secondaryLabels_.push_back(shortcutHint_);
    layout->addWidget(shortcutField_, 0, Qt::AlignVCenter);
    layout->addWidget(shortcutHint_, 1, Qt::AlignVCenter);
    return content;
}

QWidget* SettingsView::makeTimingContent()
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 12);
    const int side = theme::symbolSide(14);
    for (const InputTiming timing : pipeline::allInputTimings) {
        const bool batch = timing == InputTiming::batch;
        auto* option = new ClickableRow(content);
        option->setObjectName(batch ? "timing.batch" : "timing.streaming");
        auto* line = new QHBoxLayout(option);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // The frame is one pixel taller than the symbol and the top margin is 1, so the mark sits
        // one pixel lower beside the title.
        auto* mark = new SymbolView(QSize(side, side + 1), side, option);
        mark->setContentsMargins(0, 1, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString title =
            localized(strings_, batch ? "settings.inputTiming.batch.title" : "settings.inputTiming.streaming.title");
        QLabel* titleLabel = makeWrappingLabel(title, theme::systemFont(13, QFont::Medium), option);
        QLabel* description =
            makeWrappingLabel(localized(strings_, batch ? "settings.inputTiming.batch.description"
                                                        : "settings.inputTiming.streaming.description"),
                              theme::font(theme::TextStyle::caption), option);
        secondaryLabels_.push_back(description);
        texts->addWidget(titleLabel);
        texts->addWidget(description);
        texts->addStretch(1);
        line->addWidget(mark, 0, Qt::AlignTop);
        line->addLayout(texts, 1);
        // The mark and both labels are handed to `ClickableRow::passClicksThrough`, leaving the
        // option as the button whose clicked signal picks the timing.
        for (QWidget* child :
             {static_cast<QWidget*>(mark), static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(description)})
            ClickableRow::passClicksThrough(*child);
        option->setAccessibleName(title);
        // The timing is captured by value. The model's timing observer then runs `showTiming`,
        // which moves the chosen mark.
        connect(option, &QAbstractButton::clicked, this, [this, timing] { model_.setInputTiming(timing); });
        layout->addWidget(option);
        // Appended in the order of `pipeline::allInputTimings`, which `timingIndex` depends on.
        timingOptions_.push_back({option, mark});
    }
    return content;
}

QWidget* SettingsView::makeMicrophoneContent()
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 8);
    microphones_ = new MicrophoneList(model_.microphoneStore(), localized(strings_, "settings.microphone.empty"),
                                      microphoneListStyle(), content);
    layout->addWidget(microphones_);
    auto* refreshLine = new QHBoxLayout;
    refreshLine->addStretch(1);
    microphoneRefresh_ = new QPushButton(localized(strings_, "settings.microphone.refresh"), content);
    microphoneRefresh_->setFont(theme::font(theme::TextStyle::caption));
    refreshLine->addWidget(microphoneRefresh_);
    layout->addLayout(refreshLine);
    // This button only asks the microphone store to look for devices again.
    connect(microphoneRefresh_, &QPushButton::clicked, this, [this] { model_.microphoneStore().refreshDevices(); });
    return content;
}

QWidget* SettingsView::makePermissionsContent()
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 12);
    auto& permissions = model_.permissions();
    const QString allow = localized(strings_, "permission.allow");
    // The microphone request is spawned on the main executor. The other callbacks call the
    // permission controller directly through the reference captured here, which must still be
    // valid whenever a button is pressed.
    microphonePermission_ = new PermissionRow(
        localized(strings_, "permission.microphone.title"), QString(), allow,
        [this] { async::spawn(mainExecutor_, model_.permissions().requestMicrophoneAccess()); },
        [&permissions] { permissions.openPrivacySettings(app::PermissionController::microphonePrivacyAnchor); },
        content);
    accessibilityPermission_ = new PermissionRow(
        localized(strings_, "permission.accessibility.title"), localized(strings_, "permission.accessibility.detail"),
        allow,
        [&permissions] { permissions.requestAccessibilityAccess(); },
        [&permissions] { permissions.openPrivacySettings(app::PermissionController::accessibilityPrivacyAnchor); },
        content);
    layout->addWidget(microphonePermission_);
    layout->addWidget(accessibilityPermission_);
    return content;
}

QWidget* SettingsView::makeModelContent()
{
    QHBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 12);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    const int side = theme::symbolSide(13);
    modelSymbol_ = new SymbolView(QSize(side, side), side, content);
    modelText_ = makeWrappingLabel(QString(), theme::systemFont(13), content);
    status->addWidget(modelSymbol_);
    status->addWidget(modelText_, 1);
    layout->addLayout(status, 1);
    modelDownload_ = new QPushButton(content);
    layout->addWidget(modelDownload_, 0, Qt::AlignVCenter);
    connect(modelDownload_, &QPushButton::clicked, this, [this] { model_.installSpeechModel(); });
    platform::SpeechServerSetup* setup = model_.speechServerSetup();
    // Without a speech server setup, the status line alone is the row's content.
    if (!setup) return content;
    // The recogniser is the user's own server: where it is and how it answers, below the status.
    QVBoxLayout* rows = nullptr;
    QWidget* both = container(rows, 12);
    // The status line moves into a column that also holds the server panel. The panel is given
    // `showModelDescription`, which picks the local or remote description.
    content->setParent(both);
    rows->addWidget(content);
    speechServer_ = new SpeechServerPanel(model_, *setup, strings_, SpeechServerPanel::Variant::settings,
                                          [this] { showModelDescription(); }, both);
    rows->addWidget(speechServer_);
    return both;
}

void SettingsView::showModelDescription()
{
    const platform::SpeechServerSetup* setup = model_.speechServerSetup();
    // The remote description is chosen only when a setup exists and its server is not on this
    // machine; without a setup, the local description is shown.
    const bool remote = setup && !setup->isOnThisMachine();
    modelRow_->setDescription(localized(strings_, remote ? "settings.model.description.remote" : "settings.model.description"));
}

QWidget* SettingsView::makeStartAtLoginContent()
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = container(layout, 6);
    startAtLogin_ = new QCheckBox(localized(strings_, "login.toggle"), content);
    startAtLogin_->setFont(theme::systemFont(13));
    // The switch shows what the login record says after the change, which is the change unless
    // it failed.
    connect(startAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        model_.startAtLogin().setEnabled(on);
        showStartAtLogin();
    });
    startAtLoginNote_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::caption), content);
    secondaryLabels_.push_back(startAtLoginNote_);
    // A development build gets a note formatted with its value; any other build leaves the note
    // empty and hidden.
    if (const auto build = model_.startAtLogin().developmentBuild())
        startAtLoginNote_->setText(localizedFormat(strings_, "login.developmentBuild.format", {*build}));
    startAtLoginNote_->setHidden(startAtLoginNote_->text().isEmpty());
    layout->addWidget(startAtLogin_);
    layout->addWidget(startAtLoginNote_);
    return content;
}

// Only actions that are set get a button. The buttons before the stretch sit on the left, and quit
// sits on the right edge.
QWidget* SettingsView::makeMenuRow(SettingsMenuActions actions)
{
    auto* row = new QWidget(this);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new Divider(row));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(theme::rowMargin, 10, theme::rowMargin, 10);
    line->setSpacing(8);
    outer->addLayout(line);

    const std::string name = model_.displayName();
    // Each button gets the callout font, joins `menuButtons_` and runs its action when clicked.
    const auto addButton = [&](const QString& title, auto action) {
        auto* button = new QPushButton(title, row);
        button->setFont(theme::font(theme::TextStyle::callout));
        line->addWidget(button);
        menuButtons_.push_back(button);
        connect(button, &QPushButton::clicked, this, std::move(action));
    };
    if (actions.showHistory)
        addButton(localized(strings_, "history.menu.title"),
                  [this, show = std::move(actions.showHistory)] { show(*menuButtons_.front()); });
    // The about and quit titles both carry the model's display name.
    if (actions.showAbout)
        addButton(localizedFormat(strings_, "about.menu.title", {name}), std::move(actions.showAbout));
    if (actions.checkForUpdates)
        addButton(localized(strings_, "updates.menu.title"), std::move(actions.checkForUpdates));
    line->addStretch(1);
    if (actions.quit) addButton(localizedFormat(strings_, "quit.menu.title", {name}), std::move(actions.quit));
    return row;
}

void SettingsView::setMenuRowShown(bool shown)
{
    menuRow_->setVisible(shown);
}

ClickableRow& SettingsView::timingOption(InputTiming timing) const
{
    return *timingOptions_.at(timingIndex(timing)).button;
}

SymbolView& SettingsView::timingMark(InputTiming timing) const
{
    return *timingOptions_.at(timingIndex(timing)).mark;
}

void SettingsView::toggleShortcutCapture()
{
    model_.toggleShortcutCapture();
}

void SettingsView::showShortcut()
{
    // While capturing, the field shows the prompt to press a shortcut instead of the current
    // shortcut.
    const bool capturing = model_.shortcutCapture().isCapturing();
    shortcutField_->setCapturing(capturing);
    shortcutField_->setText(capturing ? localized(strings_, "settings.shortcut.press")
                                      : toQString(model_.shortcut().displayText(strings_)));
}

void SettingsView::showTiming()
{
    const InputTiming current = model_.inputTiming();
    // Any timing other than streaming uses the batch texts for the subtitle, hint and footer.
    const bool streaming = current == InputTiming::streaming;
    subtitle_->setText(localized(strings_, streaming ? "settings.subtitle.streaming" : "settings.subtitle"));
    shortcutHint_->setText(
        localized(strings_, streaming ? "settings.shortcut.hint.streaming" : "settings.shortcut.hint"));
    footer_->setText(localized(strings_, streaming ? "settings.footer.streaming" : "settings.footer"));
    for (const InputTiming timing : pipeline::allInputTimings) {
        // The chosen timing's mark is a filled circle in the accent colour; the others are an
        // empty circle in the secondary colour.
        const bool chosen = timing == current;
        timingMark(timing).setSymbol(chosen ? "largecircle.fill.circle" : "circle",
                                     chosen ? theme::accent(palette()) : theme::secondary(palette()));
    }
}

void SettingsView::showPermissions()
{
    const auto& permissions = model_.permissions();
    microphonePermission_->setState(permissions.microphone());
    // The microphone row is given true where the accessibility row is given
    // `canRequestAccessibilityAccess()`. Both rows get a button title from
    // `privacySettingsButtonTitle` for their own privacy anchor.
    microphonePermission_->setActions(
        true, privacySettingsButtonTitle(permissions, strings_, app::PermissionController::microphonePrivacyAnchor));
    accessibilityPermission_->setState(permissions.accessibility());
    accessibilityPermission_->setActions(
        permissions.canRequestAccessibilityAccess(),
        privacySettingsButtonTitle(permissions, strings_, app::PermissionController::accessibilityPrivacyAnchor));
}

void SettingsView::showStartAtLogin()
{
    // The blocker keeps `setChecked` from emitting toggled, which would otherwise call
    // `setEnabled` again with the model's own value.
    const QSignalBlocker blocker(startAtLogin_);
    startAtLogin_->setChecked(model_.startAtLogin().isEnabled());
}

void SettingsView::showModelStatus()
{
    // Example: a local model that is downloading, with the busy flag set, shows the download arrow
    // in orange and keeps the button visible, reading "downloading" and disabled. An installed
    // model shows the check mark in the primary colour and hides the button.
    const SpeechModelStatus status = model_.speechModelStatus();
    ModelStatusLook look = modelStatusLook(status);
    // A server's model is never downloaded here: it is there once the server answers.
    if (model_.speechServerSetup() && status != SpeechModelStatus::installed)
        look = {"settings.model.waitingForServer", "exclamationmark.circle"};
    // Every status but installed is drawn in orange.
    const QColor color = status == SpeechModelStatus::installed ? theme::primary(palette()) : theme::orange(palette());
    modelSymbol_->setSymbol(look.symbol, color);
    modelText_->setText(localized(strings_, look.textKey));
    setTextColor(*modelText_, color);
    const bool busy = model_.isSpeechModelBusy();
    // The button shows only while the model can be or is being downloaded, whether or not a server
    // is set up.
    modelDownload_->setHidden(status != SpeechModelStatus::supported && status != SpeechModelStatus::downloading);
    modelDownload_->setText(localized(strings_, busy ? "settings.model.downloading" : "settings.model.download"));
    modelDownload_->setEnabled(!busy);
}

void SettingsView::showEverything()
{
    const QColor secondary = theme::secondary(palette());
    // Secondary labels take their colour from the current palette before the show methods write
    // their texts.
    for (QLabel* label : secondaryLabels_) setTextColor(*label, secondary);
    showShortcut();
    showTiming();
    showPermissions();
    showModelStatus();
    showStartAtLogin();
    showModelDescription();
}

void SettingsView::showEvent(QShowEvent* event)
{
    // A sound settings tool may have been installed or removed since the window was last shown.
    showPermissions();
    QWidget::showEvent(event);
}

void SettingsView::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the colours chosen from the palette follow.
    if (event->type() == QEvent::PaletteChange) showEverything();
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
