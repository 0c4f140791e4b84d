#include "ui/ViewScreenshots.h"

#include "app/OnboardingFlowModel.h"
#include "app/OnboardingStep.h"
#include "ui/FillerSettingsView.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"
#include "ui/StillDesktop.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orvane::ui {

namespace {

using app::OnboardingStep;

constexpr std::string_view onboardingPrefix = "onboarding:";
constexpr QSize settingsSize{560, 760};
constexpr QSize onboardingSize{680, 560};
// The filler words as the settings show them: the column's width less the row's margins,
// badge and spacing.
constexpr int fillerWidth = 560 - 2 * 24 - 22 - 16;

constexpr std::pair<OnboardingStep, std::string_view> onboardingStepNames[] = {
    {OnboardingStep::welcome, "welcome"},   {OnboardingStep::permissions, "permissions"},
    {OnboardingStep::microphone, "microphone"}, {OnboardingStep::speechModel, "speechModel"},
    {OnboardingStep::shortcut, "shortcut"}, {OnboardingStep::tryIt, "tryIt"},
    {OnboardingStep::completion, "completion"},
};

// The machine of the screenshots: two microphones, the first chosen; the microphone allowed and
// accessibility not yet, so both looks of a permission show.
StillDesktopState screenshotMachine()
{
    StillDesktopState state;
    state.accessibilityTrusted = false;
    state.devices = {
        {.objectID = 1, .uid = "built-in", .name = "Built-in Microphone", .inputChannelCount = 1},
        {.objectID = 2, .uid = "usb-headset", .name = "USB Headset", .inputChannelCount = 1},
    };
    state.defaultInputDeviceUID = "built-in";
    return state;
}

// Lays `view` out at `size` off the screen and draws it with its window's background.
QImage draw(QWidget& view, QSize size)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    // Lets the layouts settle (wrapped texts take their height in a second pass) and the scroll
    // areas learn their ranges.
    QCoreApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(view.palette().color(QPalette::Window));
    view.render(&image);
    view.hide();
    return image;
}

QImage drawOnboarding(OnboardingStep step, std::shared_ptr<const platform::StringTables> strings)
{
    StillDesktopState state = screenshotMachine();
    if (step == OnboardingStep::speechModel) state.speechModel = platform::SpeechAssetStatus::supported;
    StillDesktop desktop(state, strings);
    app::OnboardingFlowModel flow;
    const auto index = static_cast<std::size_t>(
        std::find(app::allOnboardingSteps.begin(), app::allOnboardingSteps.end(), step) -
        app::allOnboardingSteps.begin());
    flow.setStepIndex(index);
    if (step == OnboardingStep::tryIt) flow.setTryItText("今日はいい天気ですね。");
    OnboardingView view(desktop.model(), flow, [] {}, *strings, desktop.executor());
    return draw(view, onboardingSize);
}

} // namespace

std::vector<std::string> viewScreenshotNames()
{
    std::vector<std::string> names{"settings", "filler"};
    for (const auto& [step, name] : onboardingStepNames) names.push_back(std::string(onboardingPrefix) + std::string(name));
    return names;
}

QImage renderViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings)
{
    if (name == "settings") {
        StillDesktop desktop(screenshotMachine(), strings);
        SettingsView view(desktop.model(), *strings, desktop.executor());
        return draw(view, settingsSize);
    }
    if (name == "filler") {
        // Contextual judging cannot run: the warning line shows.
        StillDesktopState state = screenshotMachine();
        state.languageModel = platform::LanguageModelAvailability::notEnabled;
        StillDesktop desktop(state, strings);
        FillerSettingsView view(desktop.model().fillerRemovalSettings(), *strings);
        view.setFixedWidth(fillerWidth);
        view.adjustSize();
        return draw(view, QSize(fillerWidth, view.sizeHint().height()));
    }
    if (name.starts_with(onboardingPrefix)) {
        const std::string_view stepName = name.substr(onboardingPrefix.size());
        for (const auto& [step, known] : onboardingStepNames)
            if (known == stepName) return drawOnboarding(step, strings);
    }
    throw std::invalid_argument("no view is called " + std::string(name));
}

} // namespace orvane::ui
