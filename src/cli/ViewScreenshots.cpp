#include "cli/ViewScreenshots.h"

#include "app/OnboardingFlowModel.h"
#include "app/OnboardingStep.h"
#include "cli/StillDesktop.h"
#include "filler/ContextualFillerJudgeSettings.h"
#include "ui/FillerSettingsView.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orvane::cli {

namespace {

using app::OnboardingStep;
using ui::FillerSettingsView;
using ui::OnboardingView;
using ui::SettingsView;

constexpr std::string_view onboardingPrefix = "onboarding:";
constexpr QSize settingsSize{560, 760};
constexpr QSize onboardingSize{680, 560};
// The filler words as the settings show them: the column's width less the row's margins,
// badge and spacing.
constexpr int fillerWidth = 560 - 2 * 24 - 22 - 16;

constexpr std::pair<OnboardingStep, std::string_view> onboardingStepNames[] = {
    {OnboardingStep::welcome, "welcome"},       {OnboardingStep::permissions, "permissions"},
    {OnboardingStep::microphone, "microphone"}, {OnboardingStep::speechModel, "speechModel"},
    {OnboardingStep::shortcut, "shortcut"},     {OnboardingStep::tryIt, "tryIt"},
    {OnboardingStep::completion, "completion"},
};

// The machine of the screenshots: two microphones, the first chosen; the microphone allowed and
// accessibility not yet, so both looks of a permission show.
StillDesktopState screenshotMachine()
{
    StillDesktopState state;
    state.machine.accessibilityTrusted = false;
    state.machine.devices = {
        {.objectID = 1, .uid = "built-in", .name = "Built-in Microphone", .inputChannelCount = 1},
        {.objectID = 2, .uid = "usb-headset", .name = "USB Headset", .inputChannelCount = 1},
    };
    state.machine.defaultInputDeviceUID = "built-in";
    return state;
}

std::optional<OnboardingStep> onboardingStep(std::string_view name)
{
    if (!name.starts_with(onboardingPrefix)) return std::nullopt;
    const std::string_view stepName = name.substr(onboardingPrefix.size());
    for (const auto& [step, known] : onboardingStepNames)
        if (known == stepName) return step;
    return std::nullopt;
}

// Lays `view` out at `size` without showing it on a screen.
void layOut(QWidget& view, QSize size)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    // Lets the layouts settle (wrapped texts take their height in a second pass) and the scroll
    // areas learn their ranges.
    QCoreApplication::processEvents();
}

} // namespace

std::vector<std::string> ViewScreenshot::names()
{
    std::vector<std::string> names{"settings", "filler"};
    for (const auto& [step, name] : onboardingStepNames)
        names.push_back(std::string(onboardingPrefix) + std::string(name));
    return names;
}

ViewScreenshot::ViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings)
    : strings_(std::move(strings))
{
    StillDesktopState state = screenshotMachine();
    if (name == "settings") {
        desktop_ = std::make_unique<StillDesktop>(state, strings_);
        view_ = std::make_unique<SettingsView>(desktop_->model(), *strings_, desktop_->executor());
        layOut(*view_, settingsSize);
    } else if (name == "filler") {
        // The language-model server judges, and none is set up: its fields and the warning line show.
        state.machine.languageModel = platform::LanguageModelAvailability::notEnabled;
        desktop_ = std::make_unique<StillDesktop>(state, strings_);
        desktop_->model().fillerRemovalSettings().setJudge(filler::ContextualFillerJudgeKind::languageModel);
        view_ = std::make_unique<FillerSettingsView>(desktop_->model().fillerRemovalSettings(), *strings_);
        const int height = view_->heightForWidth(fillerWidth);
        layOut(*view_, QSize(fillerWidth, height > 0 ? height : view_->sizeHint().height()));
    } else if (const auto step = onboardingStep(name)) {
        // The speech server is not running yet, so the step shows how to start one.
        if (*step == OnboardingStep::speechModel) {
            state.machine.speechModel = platform::SpeechAssetStatus::unsupported;
            state.machine.speechServer = platform::SpeechServerStatus::notReachable;
        }
        desktop_ = std::make_unique<StillDesktop>(state, strings_);
        auto flow = std::make_shared<app::OnboardingFlowModel>();
        flow->setStepIndex(
            static_cast<std::size_t>(std::find(app::allOnboardingSteps.begin(), app::allOnboardingSteps.end(), *step) -
                                     app::allOnboardingSteps.begin()));
        if (*step == OnboardingStep::tryIt) flow->setTryItText("今日はいい天気ですね。");
        view_ = std::make_unique<OnboardingView>(
            desktop_->model(), *flow, [] {}, *strings_, desktop_->executor());
        state_ = flow;
        layOut(*view_, onboardingSize);
    } else {
        throw std::invalid_argument("no view is called " + std::string(name));
    }
}

ViewScreenshot::~ViewScreenshot()
{
    // The view goes before what it observes.
    view_.reset();
}

QImage ViewScreenshot::render() const
{
    QImage image(view_->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(view_->palette().color(QPalette::Window));
    view_->render(&image);
    return image;
}

QImage renderViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings)
{
    return ViewScreenshot(name, std::move(strings)).render();
}

} // namespace orvane::cli
