/*
 * Builds the onboarding window: a header with symbol, title and subtitle; a stack with one page
 * per step; a divider; a footer with progress, back and main buttons; and a skip button floating
 * in the top right corner. Navigation goes through the flow model. The buttons call advance,
 * goBack or skipToEnd, and the step-index observation leads to showStep, which redraws the header,
 * page and footer. Each show method reads one part of the model into its widgets, and the
 * constructor's subscriptions call it when that part changes. showStep, showPermissions and
 * showModelStatus, and the try-it text observer, end in showGate, which enables the main button
 * according to app::canContinue.
 */
#include "ui/OnboardingView.h"

#include "app/OnboardingStepGate.h"
#include "async/Spawn.h"
#include "speech/SpeechModelStatus.h"
#include "ui/Divider.h"
#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/MicrophoneList.h"
#include "ui/OnboardingPermissionRow.h"
#include "ui/OnboardingProgressBar.h"
#include "ui/PermissionRow.h"
#include "ui/PlainButton.h"
#include "ui/PrimaryButton.h"
#include "ui/RoundedPanel.h"
#include "ui/ShortcutField.h"
#include "ui/SpeechServerPanel.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"
#include "ui/TryItEditor.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::ui {

namespace {

using app::OnboardingStep;
using speech::SpeechModelStatus;

// What the header shows for a step.
struct StepHeader {
    // Chooses how showStep frames the header image: application icon, template icon or symbol.
    SymbolView::Kind kind;
    const char* image;
    // Both keys are looked up in the string tables. For the speech-model step, showStep may
    // replace the subtitle key.
    std::string_view titleKey;
    std::string_view subtitleKey;
};

StepHeader headerOf(OnboardingStep step)
{
    using Kind = SymbolView::Kind;
    switch (step) {
    case OnboardingStep::welcome:
        return {Kind::icon, "AppIcon", "onboarding.welcome.title", "onboarding.welcome.subtitle"};
    case OnboardingStep::permissions:
        return {Kind::symbol, "lock.shield", "onboarding.permissions.title", "onboarding.permissions.subtitle"};
    case OnboardingStep::microphone:
        return {Kind::symbol, "mic.circle", "onboarding.microphone.title", "onboarding.microphone.subtitle"};
    case OnboardingStep::speechModel:
        return {Kind::symbol, "waveform", "onboarding.model.title", "onboarding.model.subtitle"};
    case OnboardingStep::shortcut:
        return {Kind::symbol, "keyboard", "onboarding.shortcut.title", "onboarding.shortcut.subtitle"};
    case OnboardingStep::tryIt: return {Kind::symbol, "text.cursor", "onboarding.try.title", "onboarding.try.subtitle"};
    case OnboardingStep::completion:
        return {Kind::templateIcon, "MenuBarIcon", "onboarding.completion.title", "onboarding.completion.subtitle"};
    }
    // An enum value outside the listed steps falls back to the welcome header.
    return headerOf(OnboardingStep::welcome);
}

std::size_t indexOf(OnboardingStep step)
{
    // Gives the step's position in allOnboardingSteps. A step that is not listed gives the list's
    // size, which makes content()'s .at throw std::out_of_range.
    return static_cast<std::size_t>(std::find(app::allOnboardingSteps.begin(), app::allOnboardingSteps.end(), step) -
                                    app::allOnboardingSteps.begin());
}

// Header images: the application icon and the template icon at their own sizes, the symbols in
// a frame 42 points high as tall as a text of 34 points.
constexpr int headerFrameHeight = 42;
constexpr int headerSymbolTextSize = 34;
constexpr int applicationIconSide = 42;
constexpr int templateIconSide = 34;
// fitWidth in showStep limits the header subtitle to 500 points.
constexpr int subtitleMaximumWidth = 500;
// The permissions, microphone and speech-model steps: a column this wide at most, with margins.
constexpr int columnMaximumWidth = 520;
// The 64-point side margins are shared by the column pages, the try-it page and the completion
// page.
constexpr int columnSideMargin = 64;
constexpr int completionMaximumWidth = 430;
// The skip button sits 18 points from the top and right edges; see placeSkipButton.
constexpr int skipMargin = 18;
// The try-it editor panel is never shorter than 150 points.
constexpr int tryEditorMinimumHeight = 150;

// The microphones as lines of a list with dividers between them, the chosen one with a
// checkmark.
MicrophoneList::Style microphoneListStyle()
{
    return {
        .rowSpacing = 0,
        .dividers = true,
        .rowMargins = QMargins(14, 12, 14, 12),
        .markSpacing = 10,
        .markFrame = QSize(18, theme::symbolSide(12)),
        .markSide = theme::symbolSide(12),
        .nameFont = theme::font(theme::TextStyle::body),
        .chosenMark = "checkmark",
        .showsUnchosenMark = false,
        .emptyFont = theme::font(theme::TextStyle::body),
        .emptyMargins = QMargins(24, 24, 24, 24),
    };
}

QVBoxLayout* bareVBox(QWidget* owner, int spacing)
{
    // Passing `owner` installs the layout on that widget; the margins are zero so only the
    // caller's spacing separates items.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A page whose content is a centred column of limited width, aligned to the top; `column`
// receives the column's layout.
QWidget* columnPage(QVBoxLayout*& column)
{
    // The page has no parent here; adding it to the stack in the constructor reparents it.
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(columnSideMargin, 0, columnSideMargin, 0);
    outer->setSpacing(0);
    auto* inner = new QWidget(page);
    // After the page's 64-point side margins, the column gets the rest of the width but never more
    // than 520 points.
    inner->setMaximumWidth(columnMaximumWidth);
    column = bareVBox(inner, 0);
    column->setAlignment(Qt::AlignTop);
    outer->addWidget(inner, 1, Qt::AlignTop);
    return page;
}

// `widget` centred on its own line of `layout`.
void addCentred(QVBoxLayout& layout, QWidget* widget)
{
    layout.addWidget(widget, 0, Qt::AlignHCenter);
}

} // namespace

OnboardingView::OnboardingView(app::AppModel& model, app::OnboardingFlowModel& flow, std::function<void()> finish,
                               const platform::StringTables& strings, async::Executor& mainExecutor, QWidget* parent)
    : QWidget(parent), model_(model), flow_(flow), finish_(std::move(finish)), strings_(strings),
      mainExecutor_(mainExecutor), shownStep_(flow.currentStep()), statusRefresh_(model.weak_from_this(), mainExecutor)
{
    auto* layout = bareVBox(this, 0);
    layout->addWidget(makeHeader());
    pages_ = new QStackedWidget(this);
    // Order matters: content(step) looks pages up by position in allOnboardingSteps, so this array
    // must follow that list's order.
    const std::array<QWidget*, app::allOnboardingSteps.size()> contents{
        makeWelcome(),  makePermissions(), makeMicrophone(), makeSpeechModel(),
        makeShortcut(), makeTryIt(),       makeCompletion(),
    };
    contents_ = contents;
    // Each page's index in the stack equals its step's position, and the stack never becomes
    // empty.
    for (QWidget* content : contents_) pages_->addWidget(content);
    layout->addWidget(pages_, 1);
    layout->addWidget(new Divider(this));
    layout->addWidget(makeFooter());

    // The skip button is a child of the view but outside the layout; placeSkipButton positions it
    // by hand on show and resize.
    skip_ = new PlainButton(localized(strings_, "onboarding.skip"), theme::font(theme::TextStyle::body), this);
    connect(skip_, &QAbstractButton::clicked, this, [this] { flow_.skipToEnd(); });

    auto& permissions = model_.permissions();
    subscriptions_.push_back(flow_.observeStepIndex([this](const std::size_t&) { stepChanged(); }));
    // Text can arrive from dictation as well as typing, and the try-it gate depends on it, so the
    // gate is checked again after the editor updates.
    subscriptions_.push_back(flow_.observeTryItText([this](const std::string&) {
        showTryItText();
        showGate();
    }));
    subscriptions_.push_back(permissions.observeMicrophone([this](const auto&) { showPermissions(); }));
    subscriptions_.push_back(permissions.observeAccessibility([this](const auto&) { showPermissions(); }));
    subscriptions_.push_back(model_.observeSpeechModelStatus([this](const auto&) { showModelStatus(); }));
    subscriptions_.push_back(model_.observeIsSpeechModelBusy([this](const bool&) { showModelStatus(); }));
    subscriptions_.push_back(model_.shortcutCapture().observeIsCapturing([this](const bool&) { showShortcut(); }));
    subscriptions_.push_back(model_.observeShortcut([this](const auto&) { showShortcut(); }));
    subscriptions_.push_back(model_.startAtLogin().observeIsEnabled([this](const bool&) { showStartAtLogin(); }));

    // The first render runs only after every page exists, because the show methods touch widgets
    // on all pages. showStep comes last so its showGate sees the complete state.
    applyColors();
    showPermissions();
    showModelStatus();
    showShortcut();
    showTryItText();
    showStartAtLogin();
    showStep();
}

OnboardingView::~OnboardingView() = default;

QWidget& OnboardingView::currentContent() const
{
    // currentWidget is never null here, because the stack holds seven pages from construction on.
    return *pages_->currentWidget();
}

QWidget& OnboardingView::content(OnboardingStep step) const
{
    return *contents_.at(indexOf(step));
}

// --- Building --------------------------------------------------------------------------------

QWidget* OnboardingView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(48, 36, 48, 22);
    layout->setSpacing(10);
    // The header frame set here is temporary: showStep sets the frame and image for each step.
    headerSymbol_ = new SymbolView(QSize(headerFrameHeight, headerFrameHeight), headerFrameHeight, header);
    title_ = makeLabel(QString(), theme::font(theme::TextStyle::title2, QFont::DemiBold), header);
    title_->setAlignment(Qt::AlignCenter);
    subtitle_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::body), header);
    subtitle_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    addCentred(*layout, headerSymbol_);
    addCentred(*layout, title_);
    layout->addWidget(centredLine(subtitle_));
    return header;
}

QWidget* OnboardingView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(28, 18, 28, 18);
    layout->setSpacing(16);
    auto* progress = new QVBoxLayout;
    progress->setSpacing(7);
    progressText_ = makeLabel(QString(), theme::font(theme::TextStyle::caption), footer);
    progressBar_ = new OnboardingProgressBar(footer);
    progress->addWidget(progressText_);
    progress->addWidget(progressBar_);
    layout->addLayout(progress);
    layout->addStretch(1);
    back_ = new PlainButton(localized(strings_, "onboarding.back"), theme::font(theme::TextStyle::body), footer);
    // The main button starts without text; showStep sets "continue" or "complete".
    main_ = new PrimaryButton(QString(), footer);
    layout->addWidget(back_, 0, Qt::AlignVCenter);
    layout->addWidget(main_, 0, Qt::AlignVCenter);
    connect(back_, &QAbstractButton::clicked, this, [this] { flow_.goBack(); });
    connect(main_, &QAbstractButton::clicked, this, [this] { pressMainButton(); });
    return footer;
}

QWidget* OnboardingView::makeWelcome()
{
    auto* page = new QWidget;
    auto* layout = bareVBox(page, 0);
    displayName_ =
        makeLabel(toQString(model_.displayName()), theme::font(theme::TextStyle::title, QFont::Medium), page);
    displayName_->setAlignment(Qt::AlignCenter);
    layout->addWidget(displayName_, 1, Qt::AlignCenter);
    return page;
}

QWidget* OnboardingView::makePermissions()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = columnPage(column);
    auto& permissions = model_.permissions();
    const QString allowed = localized(strings_, "onboarding.permission.allowed");
    const QString allow = localized(strings_, "permission.allow");
    // The microphone request is asynchronous and runs on the main executor; the accessibility
    // request and both settings actions are plain calls. `permissions` is captured by reference
    // and must outlive the rows.
    microphonePermission_ = new OnboardingPermissionRow(
        localized(strings_, "permission.microphone.title"),
        localized(strings_, "onboarding.permission.microphone.description"), allowed, allow,
        [this] { async::spawn(mainExecutor_, model_.permissions().requestMicrophoneAccess()); },
        [&permissions] { permissions.openPrivacySettings(app::PermissionController::microphonePrivacyAnchor); });
    accessibilityPermission_ = new OnboardingPermissionRow(
        localized(strings_, "permission.accessibility.title"),
        localized(strings_, "onboarding.permission.accessibility.description"), allowed, allow,
        [&permissions] { permissions.requestAccessibilityAccess(); },
        [&permissions] { permissions.openPrivacySettings(app::PermissionController::accessibilityPrivacyAnchor); });
    column->addWidget(microphonePermission_);
    // The dividers and the recheck button have no parent; adding them to the column's layout
    // reparents them to the page.
    column->addWidget(new Divider);
    column->addWidget(accessibilityPermission_);
    column->addWidget(new Divider);
    column->addSpacing(16);
    recheck_ = new QPushButton(localized(strings_, "onboarding.permissions.recheck"));
    addCentred(*column, recheck_);
    // After refresh, the microphone and accessibility observers call showPermissions for any value
    // that changed.
    connect(recheck_, &QPushButton::clicked, this, [this] { model_.permissions().refresh(); });
    return page;
}

QWidget* OnboardingView::makeMicrophone()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = columnPage(column);
    microphones_ = new MicrophoneList(model_.microphoneStore(), localized(strings_, "onboarding.microphone.empty"),
                                      microphoneListStyle());
    column->addWidget(microphones_);
    column->addWidget(new Divider);
    column->addSpacing(16);
    microphoneRefresh_ = new QPushButton(localized(strings_, "onboarding.microphone.refresh"));
    addCentred(*column, microphoneRefresh_);
    connect(microphoneRefresh_, &QPushButton::clicked, this, [this] { model_.microphoneStore().refreshDevices(); });
    return page;
}

QWidget* OnboardingView::makeSpeechModel()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = columnPage(column);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    // Starts empty; showModelStatus picks the symbol and its colour.
    modelSymbol_ = new SymbolView(QSize(20, 20), theme::symbolSide(17), line);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    modelName_ = makeWrappingLabel(localized(strings_, "onboarding.model.system.name"),
                                   theme::font(theme::TextStyle::body, QFont::Medium), line);
    modelDescription_ = makeWrappingLabel(localized(strings_, "onboarding.model.system.description"),
                                          theme::font(theme::TextStyle::caption), line);
    texts->addWidget(modelName_);
    texts->addWidget(modelDescription_);
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    modelSpinner_ = new Spinner(14, line);
    modelStatus_ = makeLabel(QString(), theme::font(theme::TextStyle::caption), line);
    modelDownload_ = new QPushButton(localized(strings_, "onboarding.model.download"), line);
    status->addWidget(modelSpinner_);
    status->addWidget(modelStatus_);
    status->addWidget(modelDownload_);
    layout->addWidget(modelSymbol_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addLayout(status);
    // Installing changes the model status and the busy flag, and their observers redraw the status
    // line through showModelStatus.
    connect(modelDownload_, &QPushButton::clicked, this, [this] { model_.installSpeechModel(); });
    column->addWidget(line);
    column->addWidget(new Divider);
    // The server panel exists only when the model has a server setup. It gets showModelDescription
    // as its callback, so the description can follow where the server runs.
    if (platform::SpeechServerSetup* setup = model_.speechServerSetup()) {
        column->addSpacing(12);
        speechServer_ = new SpeechServerPanel(model_, *setup, strings_, SpeechServerPanel::Variant::onboarding,
                                              [this] { showModelDescription(); });
        column->addWidget(speechServer_);
    }
    showModelDescription();
    return page;
}

void OnboardingView::showModelDescription()
{
    const platform::SpeechServerSetup* setup = model_.speechServerSetup();
    // Without a setup, or with one on this machine, the local description shows; only a setup
    // elsewhere selects the remote text.
    const bool remote = setup && !setup->isOnThisMachine();
    modelDescription_->setText(
        localized(strings_, remote ? "onboarding.model.system.description.remote" : "onboarding.model.system.description"));
}

QWidget* OnboardingView::makeShortcut()
{
    auto* page = new QWidget;
    auto* layout = bareVBox(page, 22);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    shortcutField_ =
        new ShortcutField({.fontSize = 15, .cornerRadius = 10, .borderOpacity = 0.18, .horizontalPadding = 18}, page);
    shortcutField_->setMinimumSize(160, 48);
    shortcutButton_ = new QPushButton(page);
    addCentred(*layout, shortcutField_);
    addCentred(*layout, shortcutButton_);
    connect(shortcutField_, &QAbstractButton::clicked, this, [this] { toggleShortcutCapture(); });
    connect(shortcutButton_, &QPushButton::clicked, this, [this] { toggleShortcutCapture(); });
    return page;
}

QWidget* OnboardingView::makeTryIt()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(columnSideMargin, 0, columnSideMargin, 0);
    layout->setSpacing(28);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    auto* example = new RoundedPanel(theme::controlCornerRadius, theme::controlBackground, {}, page);
    auto* exampleLayout = bareVBox(example, 0);
    exampleLayout->setContentsMargins(14, 14, 14, 14);
    tryExample_ =
        makeWrappingLabel(localized(strings_, "onboarding.try.example"), theme::font(theme::TextStyle::body), example);
    exampleLayout->addWidget(tryExample_);
    // The instruction starts empty; showShortcut fills it with the current shortcut.
    tryInstruction_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::callout), page);
    left->addWidget(example);
    left->addWidget(tryInstruction_);
    left->addStretch(1);

    // The border colour is passed as a function of the palette: the primary colour at the field
    // border opacity.
    auto* editorPanel = new RoundedPanel(
        theme::controlCornerRadius, theme::textBackground,
        [](const QPalette& palette) { return theme::withOpacity(theme::primary(palette), theme::fieldBorderOpacity); },
        page);
    auto* editorLayout = bareVBox(editorPanel, 0);
    editorLayout->setContentsMargins(10, 10, 10, 10);
    tryEditor_ = new TryItEditor(editorPanel);
    tryEditor_->setFont(theme::font(theme::TextStyle::body));
    editorLayout->addWidget(tryEditor_);
    editorPanel->setMinimumHeight(tryEditorMinimumHeight);
    // The Fixed vertical policy stops the panel from growing with the page; it still stays at
    // least 150 points high.
    editorPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(tryEditor_, &QPlainTextEdit::textChanged, this, [this] {
        std::string text = tryEditor_->toPlainText().toStdString();
        // The comparison breaks a loop. Setting the flow text triggers showTryItText, whose
        // setPlainText emits textChanged again, but by then the texts are equal.
        if (text != flow_.tryItText()) flow_.setTryItText(std::move(text));
    });

    // Equal stretch factors split the width between the instructions and the editor.
    layout->addLayout(left, 1);
    layout->addWidget(editorPanel, 1, Qt::AlignTop);
    return page;
}

QWidget* OnboardingView::makeCompletion()
{
    auto* page = new QWidget;
    auto* layout = bareVBox(page, 0);
    layout->setContentsMargins(columnSideMargin, 0, columnSideMargin, 0);
    completionMessage_ = makeWrappingLabel(localized(strings_, "onboarding.completion.message"),
                                           theme::font(theme::TextStyle::body), page);
    completionMessage_->setAlignment(Qt::AlignCenter);
    // Limits the completion message to 430 points, the same as the note below it.
    fitWidth(*completionMessage_, completionMaximumWidth);
    startAtLogin_ = new QCheckBox(localized(strings_, "login.toggle"), page);
    startAtLogin_->setFont(theme::font(theme::TextStyle::body));
    // The switch shows what the login record says after the change, which is the change unless
    // it failed.
    connect(startAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        model_.startAtLogin().setEnabled(on);
        // showStartAtLogin blocks the box's signals while setting it, so re-reading the record
        // here does not trigger this handler again.
        showStartAtLogin();
    });
    startAtLoginNote_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::caption), page);
    startAtLoginNote_->setAlignment(Qt::AlignCenter);
    if (const auto build = model_.startAtLogin().developmentBuild())
        startAtLoginNote_->setText(localizedFormat(strings_, "login.developmentBuild.format", {*build}));
    startAtLoginNote_->setHidden(startAtLoginNote_->text().isEmpty());
    startAtLoginNote_->setMaximumWidth(completionMaximumWidth);
    // This stretch and the closing one split the free height, centring the completion content
    // vertically.
    layout->addStretch(1);
    layout->addWidget(centredLine(completionMessage_));
    layout->addSpacing(20);
    addCentred(*layout, startAtLogin_);
    layout->addSpacing(6);
    addCentred(*layout, startAtLoginNote_);
    layout->addStretch(1);
    return page;
}

// --- Actions ---------------------------------------------------------------------------------

void OnboardingView::pressMainButton()
{
    // Example: with 7 steps, index 6 is the last, so the button finishes instead of advancing. If
    // finish_ is empty, pressing it on the last step does nothing.
    if (flow_.stepIndex() + 1 == flow_.steps().size()) {
        if (finish_) finish_();
    } else {
        flow_.advance();
    }
}

void OnboardingView::toggleShortcutCapture()
{
    model_.toggleShortcutCapture();
}

// --- Showing the state -----------------------------------------------------------------------

void OnboardingView::stepChanged()
{
    // The model updates its direct-typing state for the new step before the view redraws.
    model_.updateDirectTypingState();
    showStep();
}

void OnboardingView::showStep()
{
    const OnboardingStep step = flow_.currentStep();
    const StepHeader header = headerOf(step);
    // Each kind gets its own frame: the application icon 42 × 42, the template icon 34 × 34, and
    // symbols a frame 50 wide and 42 high with a side taken from a 34-point text.
    switch (header.kind) {
    case SymbolView::Kind::icon:
        headerSymbol_->setFrame(QSize(applicationIconSide, applicationIconSide), applicationIconSide);
        headerSymbol_->setIcon(header.image);
        break;
    case SymbolView::Kind::templateIcon:
        headerSymbol_->setFrame(QSize(templateIconSide, templateIconSide), templateIconSide);
        headerSymbol_->setTemplateIcon(header.image, theme::primary(palette()));
        break;
    case SymbolView::Kind::symbol:
        headerSymbol_->setFrame(QSize(headerFrameHeight + 8, headerFrameHeight),
                                theme::symbolSide(headerSymbolTextSize));
        headerSymbol_->setSymbol(header.image, theme::primary(palette()));
        break;
    }
    title_->setText(localized(strings_, header.titleKey));
    // Where the recogniser is the user's own server there is nothing to download: the step sets
    // that server up.
    const bool setsUpServer = step == OnboardingStep::speechModel && model_.speechServerSetup();
    subtitle_->setText(localized(strings_, setsUpServer ? "onboarding.model.subtitle.server" : header.subtitleKey));
    // fitWidth runs again after each text change so the subtitle's wrapped height matches its new
    // text.
    fitWidth(*subtitle_, subtitleMaximumWidth);
    pages_->setCurrentWidget(&content(step));

    const std::size_t index = flow_.stepIndex();
    const std::size_t count = flow_.steps().size();
    // The flow index counts from 0 and the text from 1: index 2 of 7 steps passes 3 and 7.
    progressText_->setText(localizedFormat(strings_, "onboarding.progress.format", {index + 1, count}));
    // Example: index 2 of 7 gives 3/7, an accent capsule about 51.4 points wide. std::min keeps
    // done from passing the total.
    progressBar_->setProgress(std::min(index + 1, count), count);
    // Back is hidden on the first step, where there is nothing to go back to, and on completion;
    // skip is hidden only on completion.
    back_->setHidden(index == 0 || step == OnboardingStep::completion);
    skip_->setHidden(step == OnboardingStep::completion);
    main_->setText(localized(strings_, index + 1 == count ? "onboarding.complete" : "onboarding.continue"));
    // The new label changes the button's size hint, so the footer layout is told to recompute it.
    main_->updateGeometry();
    showGate();

    const bool entered = step != shownStep_;
    shownStep_ = step;
    // The try-out field takes the keyboard when its step comes up, so that dictation and typing
    // land in it.
    if (entered && step == OnboardingStep::tryIt) tryEditor_->setFocus(Qt::OtherFocusReason);
}

// The main button's state depends on the current step, both permissions, the model status and the
// try-it text together.
void OnboardingView::showGate()
{
    const auto& permissions = model_.permissions();
    main_->setEnabled(app::canContinue(flow_.currentStep(), permissions.microphone(), permissions.accessibility(),
                                       model_.speechModelStatus(), flow_.tryItText()));
}

void OnboardingView::showPermissions()
{
    const auto& permissions = model_.permissions();
    microphonePermission_->setState(permissions.microphone());
    // The microphone can always be requested. privacySettingsButtonTitle may return nullopt, which
    // hides the settings button.
    microphonePermission_->setActions(
        true, privacySettingsButtonTitle(permissions, strings_, app::PermissionController::microphonePrivacyAnchor));
    accessibilityPermission_->setState(permissions.accessibility());
    accessibilityPermission_->setActions(
        permissions.canRequestAccessibilityAccess(),
        privacySettingsButtonTitle(permissions, strings_, app::PermissionController::accessibilityPrivacyAnchor));
    showGate();
}

void OnboardingView::showStartAtLogin()
{
    // Blocking signals keeps setChecked from emitting toggled, which would call setEnabled again.
    const QSignalBlocker blocker(startAtLogin_);
    startAtLogin_->setChecked(model_.startAtLogin().isEnabled());
}

void OnboardingView::showModelStatus()
{
    const SpeechModelStatus status = model_.speechModelStatus();
    const bool installed = status == SpeechModelStatus::installed;
    // Unsupported shows a warning, installed a filled checkmark in the accent colour, and
    // supported or downloading a download arrow in the secondary colour.
    const char* symbol = status == SpeechModelStatus::unsupported ? "exclamationmark.circle"
                         : installed                              ? "checkmark.circle.fill"
                                                                  : "arrow.down.circle";
    modelSymbol_->setSymbol(symbol, installed ? theme::accent(palette()) : theme::secondary(palette()));
    std::string_view textKey;
    switch (status) {
    case SpeechModelStatus::unsupported: textKey = "onboarding.model.unsupported"; break;
    // The supported status has no text of its own: the download button stands in its place.
    case SpeechModelStatus::supported: break;
    case SpeechModelStatus::downloading: textKey = "onboarding.model.downloading"; break;
    case SpeechModelStatus::installed: textKey = "onboarding.model.ready"; break;
    }
    // A server's model is never downloaded here: it is there once the server answers.
    if (model_.speechServerSetup() && !installed) textKey = "onboarding.model.waitingForServer";
    // The status text is hidden only when no key was chosen, which happens only for the supported
    // status without a server.
    modelStatus_->setHidden(textKey.empty());
    if (!textKey.empty()) modelStatus_->setText(localized(strings_, textKey));
    modelSpinner_->setHidden(status != SpeechModelStatus::downloading);
    modelDownload_->setHidden(status != SpeechModelStatus::supported);
    // Download is disabled while the model reports itself busy, so a second install cannot start
    // from here.
    modelDownload_->setEnabled(!model_.isSpeechModelBusy());
    showGate();
}

void OnboardingView::showShortcut()
{
    const bool capturing = model_.shortcutCapture().isCapturing();
    // The shortcut text is read even while capturing, so the try-it instruction keeps naming the
    // current shortcut.
    const QString shortcut = toQString(model_.shortcut().displayText(strings_));
    shortcutField_->setCapturing(capturing);
    shortcutField_->setText(capturing ? localized(strings_, "onboarding.shortcut.press") : shortcut);
    shortcutField_->updateGeometry();
    shortcutButton_->setText(
        localized(strings_, capturing ? "onboarding.shortcut.cancel" : "onboarding.shortcut.change"));
    tryInstruction_->setText(localizedFormat(strings_, "onboarding.try.instruction.format", {shortcut.toStdString()}));
}

void OnboardingView::showTryItText()
{
    const QString text = toQString(flow_.tryItText());
    // Returning early on equal text keeps the caret where the user left it and ends the loop with
    // the editor's textChanged handler.
    if (tryEditor_->toPlainText() == text) return;
    // Dictated text arrives at the end: the caret follows it.
    tryEditor_->setPlainText(text);
    tryEditor_->moveCursor(QTextCursor::End);
}

void OnboardingView::applyColors()
{
    const QColor secondary = theme::secondary(palette());
    // These labels draw in the secondary colour; the others keep the palette's text colour.
    for (QLabel* label : {subtitle_, progressText_, modelDescription_, modelStatus_, tryInstruction_, startAtLoginNote_})
        setTextColor(*label, secondary);
    back_->setTextColor(theme::primary(palette()));
    skip_->setTextColor(theme::accent(palette()));
    modelSpinner_->setColor(secondary);
}

void OnboardingView::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the colours chosen from the palette follow.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
        // showStep tints the header symbol and showModelStatus the model symbol with palette
        // colours, so both are redrawn too.
        showStep();
        showModelStatus();
    }
    QWidget::changeEvent(event);
}

// --- Shown and hidden ------------------------------------------------------------------------

void OnboardingView::showEvent(QShowEvent* event)
{
    // A sound settings tool may have been installed or removed since the window was last shown.
    showPermissions();
    // The status refresh runs only while the view is shown; hideEvent stops it.
    statusRefresh_.start();
    // The width may have changed while the view was hidden, so the skip button is placed again.
    placeSkipButton();
    QWidget::showEvent(event);
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    statusRefresh_.stop();
    QWidget::hideEvent(event);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    placeSkipButton();
    QWidget::resizeEvent(event);
}

void OnboardingView::placeSkipButton()
{
    skip_->adjustSize();
    // Example: a view 800 wide with a 40-wide skip button puts it at x = 800 - 18 - 40 = 742, y =
    // 18.
    skip_->move(width() - skipMargin - skip_->width(), skipMargin);
    // Raising keeps the skip button above the header and the pages it overlaps, since it is
    // outside the layout.
    skip_->raise();
}

} // namespace orvane::ui
