#include "cli/ShellScreenshots.h"

#include "async/ManualExecutor.h"
#include "platform/still/StillPlatform.h"
#include "relocation/MoveToApplicationsController.h"
#include "relocation/MoveToApplicationsMover.h"
#include "ui/AboutView.h"
#include "ui/LevelMeter.h"
#include "ui/MoveToApplicationsView.h"
#include "ui/NoticeView.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/RecordingOverlayView.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace orvane::cli {

namespace {

using pipeline::RecordingOverlayMode;
using ui::AboutView;
using ui::MoveToApplicationsView;
using ui::NoticeView;
using ui::RecordingOverlayPanel;
using ui::RecordingOverlayView;

constexpr std::array<std::string_view, 9> names{
    "overlay:recording", "overlay:processing", "overlay:copied", "overlay:failure", "about",
    "notice:wayland",    "move:offered",       "move:moving",    "move:failed",
};

// The level the recording picture shows: a voice at a comfortable loudness.
constexpr float pictureLevel = 0.7F;
constexpr const char* pictureFailureKey = "error.microphone.permission";
constexpr const char* pictureName = "Orvane";
constexpr const char* pictureVersion = ORVANE_VERSION;
constexpr QSize aboutContentSize{360, 180};
constexpr QSize moveContentSize{430, 300};
// As the application model describes a notice's window.
constexpr QSize noticeContentSize{440, 200};

// `widget` laid out at `size` and drawn into an image with a transparent background.
QImage picture(QWidget& widget, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    widget.hide();
    return image;
}

// A window's content on the window's background, as the window shows it: the window's content
// size, or taller where the view needs it (as HostWindow makes it).
QImage windowPicture(QWidget& view, QSize size)
{
    view.setAutoFillBackground(true);
    const int needed = view.hasHeightForWidth() ? view.heightForWidth(size.width()) : view.minimumSizeHint().height();
    return picture(view, QSize(size.width(), std::max(size.height(), needed)));
}

QImage overlayPicture(RecordingOverlayMode mode, const std::shared_ptr<const platform::StringTables>& strings)
{
    // Drawn offscreen, where the focus is nowhere: on the primary screen.
    RecordingOverlayPanel overlay(strings, {.reduceMotion = [] { return false; },
                                            .isCompositing = [] { return true; },
                                            .locateFocus = [](const auto& answer) {
                                                answer(platform::FocusLocation{});
                                                return async::Subscription();
                                            }});
    // A failure always comes with its reason; the microphone's is one of the longest.
    const std::string text = mode == RecordingOverlayMode::failure ? strings->text(pictureFailureKey) : std::string();
    overlay.show(mode, text, mode == RecordingOverlayMode::recording ? pictureLevel : 0.0F);
    overlay.view()->levelMeter().settle();
    QWidget& panel = *overlay.panel();
    const QSize size = panel.size();
    overlay.hide();
    return picture(panel, size);
}

QImage movePicture(std::string_view state, const std::shared_ptr<const platform::StringTables>& strings)
{
    async::ManualExecutor executor;
    // Nothing runs, nothing is translocated, no other application exists, and nothing opens.
    const platform::StillServices services = platform::makeStillServices({});
    platform::Workspace& workspace = *services.workspace;
    // A bundle that is not there: the move fails at once with the copy message.
    const std::filesystem::path source = "/nonexistent/Orvane.app";
    relocation::MoveToApplicationsMover mover(relocation::MoveToApplicationsFolders::forHome("/nonexistent/home"),
                                              relocation::RelocationEnvironment{*services.processRunner, *services.translocation}, {0, 0},
                                              workspace, [] {}, &executor);
    const auto controller = relocation::MoveToApplicationsController::create(
        source, std::nullopt, [] {}, std::move(mover), workspace, *strings, executor);
    MoveToApplicationsView view(*controller, *strings);
    if (state != "offered") controller->startMove();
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
    if (name == "notice:wayland") {
        NoticeView view(strings->text("notice.wayland.title"), strings->text("notice.wayland.message"), [] {},
                        *strings);
        return windowPicture(view, noticeContentSize);
    }
    if (name == "move:offered" || name == "move:moving" || name == "move:failed")
        return movePicture(name.substr(name.find(':') + 1), strings);
    return std::nullopt;
}

} // namespace orvane::cli
