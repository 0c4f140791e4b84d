/*
 * Renders named pictures of the shell's windows offscreen: four overlay states, the about window
 * and three states of the move-to-applications prompt. renderShellScreenshot picks a builder by
 * name, and every builder ends in picture(), which lays the widget out without showing it on
 * screen, lets pending events settle, and draws it into a transparent image. The move prompt runs
 * on inert platform services and a manual executor, so each state is reached by the same steps
 * every time and nothing on the real system is touched. shellScreenshotNames lists the same names
 * that renderShellScreenshot accepts.
 */
#include "ui/ShellScreenshots.h"

#include "async/ManualExecutor.h"
#include "relocation/MoveToApplicationsController.h"
#include "relocation/MoveToApplicationsMover.h"
#include "ui/AboutView.h"
#include "ui/LevelMeter.h"
#include "ui/MoveToApplicationsView.h"
#include "ui/OverlayController.h"
#include "ui/RecordingOverlayView.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace orvane::ui {

namespace {

using pipeline::RecordingOverlayMode;

// Each name here needs a matching branch in renderShellScreenshot; a name without one renders as
// nullopt.
constexpr std::array<std::string_view, 8> names{
    "overlay:recording", "overlay:processing", "overlay:copied", "overlay:failure",
    "about",             "move:offered",       "move:moving",    "move:failed",
};

// The level the recording picture shows: a voice at a comfortable loudness.
constexpr float pictureLevel = 0.7F;
constexpr const char* pictureFailureKey = "error.microphone.permission";
constexpr const char* pictureName = "Orvane";
constexpr const char* pictureVersion = "0.1.0";
constexpr QSize aboutContentSize{360, 180};
constexpr QSize moveContentSize{430, 300};

// `widget` laid out at `size` and drawn into an image with a transparent background.
QImage picture(QWidget& widget, QSize size)
{
    // With this attribute show() still polishes and lays out the widget, but no window appears.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    // Delivers the pending resize and layout events before rendering, so the children are already
    // in place when drawn.
    QApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Ratio 1 makes the image's pixel size equal the layout size, whatever the screen's scale.
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground only what the widget paints covers the transparent fill;
    // windowPicture turns on auto-fill so the window background is painted too.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    widget.hide();
    return image;
}

// A window's content on the window's background, as the window shows it: the window's content
// size, or taller where the view needs it (as HostWindow makes it).
QImage windowPicture(QWidget& view, QSize size)
{
    view.setAutoFillBackground(true);
    // The taller of the two heights wins: if heightForWidth(430) gives 340 for the move prompt,
    // the picture is 430 by 340 instead of 430 by 300.
    const int needed = view.hasHeightForWidth() ? view.heightForWidth(size.width()) : view.minimumSizeHint().height();
    return picture(view, QSize(size.width(), std::max(size.height(), needed)));
}

QImage overlayPicture(RecordingOverlayMode mode, const std::shared_ptr<const platform::StringTables>& strings)
{
    // Both environment queries are fixed, so the picture does not depend on the machine's motion
    // or compositing settings.
    OverlayController overlay(strings, {.reduceMotion = [] { return false; }, .isCompositing = [] { return true; }});
    // A failure always comes with its reason; the microphone's is one of the longest.
    const std::string text = mode == RecordingOverlayMode::failure ? strings->text(pictureFailureKey) : std::string();
    // Only the recording state shows a level; the other modes get 0.
    overlay.show(mode, text, mode == RecordingOverlayMode::recording ? pictureLevel : 0.0F);
    overlay.view()->levelMeter().settle();
    QWidget& panel = *overlay.panel();
    // The size is read while the overlay shows its panel; picture() then shows it again offscreen
    // at that same size.
    const QSize size = panel.size();
    overlay.hide();
    return picture(panel, size);
}

// Relocation's services for a prompt whose move can only fail: nothing runs, nothing is
// translocated, no other application exists, and nothing opens.
class InertProcessRunner final : public platform::ProcessRunner {
public:
    int run(const std::filesystem::path&, const std::vector<std::string>&, std::FILE*, std::FILE*) override
    {
        // Any attempt by relocation to run a process fails with this exception.
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
    }
};

class InertTranslocation final : public platform::TranslocationLookup {
public:
    [[nodiscard]] std::optional<std::filesystem::path> originalURL(const std::filesystem::path&) const override
    {
        return std::nullopt;
    }
};

class InertWorkspace final : public platform::Workspace {
public:
    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override { return 0; }
    [[nodiscard]] std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        return std::nullopt;
    }
    [[nodiscard]] std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const platform::OpenConfiguration&,
                         OpenCompletion completion) override
    {
        // The completion runs at once with an error and no application.
        completion(nullptr, std::make_error_code(std::errc::operation_not_permitted));
    }
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    std::error_code moveToTrash(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
};

QImage movePicture(std::string_view state, const std::shared_ptr<const platform::StringTables>& strings)
{
    async::ManualExecutor executor;
    InertProcessRunner runner;
    InertTranslocation translocation;
    InertWorkspace workspace;
    // A bundle that is not there: the move fails at once with the copy message.
    const std::filesystem::path source = "/nonexistent/Orvane.app";
    relocation::MoveToApplicationsMover mover(relocation::MoveToApplicationsFolders::forHome("/nonexistent/home"),
                                              relocation::RelocationEnvironment{runner, translocation}, {0, 0},
                                              workspace, [] {}, &executor);
    const auto controller = relocation::MoveToApplicationsController::create(
        source, std::nullopt, [] {}, std::move(mover), workspace, *strings, executor);
    MoveToApplicationsView view(*controller, *strings);
    // "offered" never starts the move; "moving" starts it but leaves the queued work on the
    // executor, so the prompt stays in its moving state.
    if (state != "offered") controller->startMove();
    // Running the queued work lets the move reach the missing bundle and fail, leaving the prompt
    // in its failed state.
    if (state == "failed") executor.runUntilIdle();
    return windowPicture(view, moveContentSize);
}

} // namespace

std::vector<std::string_view> shellScreenshotNames()
{
    return {names.begin(), names.end()};
}

std::optional<QImage> renderShellScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings)
{
    if (name == "overlay:recording") return overlayPicture(RecordingOverlayMode::recording, strings);
    if (name == "overlay:processing") return overlayPicture(RecordingOverlayMode::processing, strings);
    if (name == "overlay:copied") return overlayPicture(RecordingOverlayMode::copied, strings);
    if (name == "overlay:failure") return overlayPicture(RecordingOverlayMode::failure, strings);
    if (name == "about") {
        AboutView view(pictureName, pictureVersion, *strings);
        return windowPicture(view, aboutContentSize);
    }
    if (name == "move:offered" || name == "move:moving" || name == "move:failed")
        return movePicture(name.substr(name.find(':') + 1), strings);
    // Any other name, including the empty one, gives no picture.
    return std::nullopt;
}

} // namespace orvane::ui
