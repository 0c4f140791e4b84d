#include "cli/DesktopApplication.h"

#include "app/AppModel.h"
#include "cli/Command.h"
#include "cli/DesktopPlatform.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/posix/PosixFiles.h"
#include "platform/posix/ResourcesDirectory.h"
#include "platform/qt/InstanceChannel.h"
#include "platform/qt/TerminationSignals.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Error.h"
#include "ui/ApplicationMenu.h"
#include "ui/DesktopWindowFactory.h"
#include "ui/HistoryMenu.h"
#include "ui/MenuBarItem.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvane::cli {

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

void quit()
{
    QApplication::quit();
}

// What keeps `folder` from holding the application's files, once it is made where missing: it is
// no folder, or this user cannot write in it.
std::error_code unusableFolder(const std::filesystem::path& folder)
{
    if (const auto error = platform::posix::createPrivateFolder(folder)) return error;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return platform::posix::lastError();
    return {};
}

// Before Qt starts: the folders the application writes and the display. Qt would end the process
// with an abort and a hint to reinstall when the display cannot be reached; a settings folder
// that cannot be written would lose every setting without a word. Throws std::runtime_error
// saying what is wrong.
void checkStartingConditions()
{
    const auto settings = platform::standardUserDefaultsPath().parent_path();
    if (const auto error = unusableFolder(settings))
        throw std::runtime_error("cannot keep the settings in " + settings.string() + ": " + error.message());
    const auto instance = platform::InstanceChannel::defaultFolder();
    if (const auto error = unusableFolder(instance))
        throw std::runtime_error("cannot use the folder " + instance.string() + ": " + error.message());

    const std::string display = std::getenv("DISPLAY");
    try {
        const platform::X11Display reachable(display);
    } catch (const std::system_error& e) {
        if (e.code() == platform::X11Error::displayUnavailable)
            throw std::runtime_error("cannot connect to the X display " + display + " (DISPLAY)");
        throw std::runtime_error(e.what());
    }
}

// The running application: the model with its shell, made and torn down in order.
class RunningApplication {
public:
    RunningApplication()
        : overlay_(std::make_shared<ui::RecordingOverlayPanel>(platform_.strings(), platform_.overlayEnvironment()))
        , windows_(std::make_shared<ui::DesktopWindowFactory>(platform_.strings(), platform_.mainExecutor(),
                                                              platform_.locateFocus()))
        , model_(app::AppModel::create(platform_.appPlatform(overlay_, windows_)))
        , menu_(*model_, *platform_.strings(), *platform_.pasteboard(), quit)
        , menuBarItem_(model_->displayName(), menu_)
    {
        // Without a tray the settings offer what its menu would.
        windows_->setMenuStandIn(
            {
                .showHistory =
                    [this](QWidget& anchor) {
                        menu_.historyMenu().popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
                    },
                .showAbout = [this] { model_->showAboutWindow(); },
                .checkForUpdates = model_->canCheckForUpdates()
                                       ? std::function<void()>([this] { model_->checkForUpdates(); })
                                       : nullptr,
                .quit = quit,
            },
            !ui::MenuBarItem::isTrayAvailable());
        // Ready before the first dictation, in the event loop's first turns.
        overlay_->prepare();
    }

    // The members go in reverse order: the tray item and the menu, which refer to the model,
    // then the model with its windows, then the platform the model was built from.
    ~RunningApplication() = default;

    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    [[nodiscard]] app::AppModel& model() noexcept { return *model_; }
    [[nodiscard]] async::Executor& mainExecutor() noexcept { return platform_.mainExecutor(); }

private:
    DesktopPlatform platform_;
    std::shared_ptr<ui::RecordingOverlayPanel> overlay_;
    std::shared_ptr<ui::DesktopWindowFactory> windows_;
    std::shared_ptr<app::AppModel> model_;
    ui::ApplicationMenu menu_;
    ui::MenuBarItem menuBarItem_;
};

int runApplication(int argc, char** argv)
{
    if (!isSet("DISPLAY")) {
        std::cerr << (isSet("WAYLAND_DISPLAY") ? "orvane: the desktop application needs X11 (XWayland's DISPLAY)\n"
                                               : "orvane: no desktop session (DISPLAY is not set); see orvane --help\n");
        return exitFailure;
    }
    checkStartingConditions();
    std::filesystem::path resources;
    try {
        resources = platform::resourcesDirectory();
    } catch (const std::exception& e) {
        std::cerr << "orvane: " << e.what() << '\n';
        return exitFailure;
    }
    // The desktop's X11 adapters need the xcb platform, also under Wayland.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvane");
    QApplication::setDesktopFileName("app.orvane.Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    ui::SymbolIcon::setResourcesDirectory(resources);
    QApplication::setWindowIcon(QIcon(QString::fromStdString(ui::SymbolIcon::iconFile("AppIcon").string())));

    std::unique_ptr<RunningApplication> running;
    const auto folder = platform::InstanceChannel::defaultFolder();
    const auto channel = platform::InstanceChannel::claim(folder, [&running](platform::InstanceRequest request) {
        if (request == platform::InstanceRequest::quit) {
            quit();
            return;
        }
        if (!running) return;
        app::AppModel& model = running->model();
        switch (request) {
        case platform::InstanceRequest::reopen:
            model.handleReopen();
            break;
        case platform::InstanceRequest::hotkeyPress:
            model.handleHotkeyPress(app::AppModel::HotkeySource::remoteControl);
            break;
        case platform::InstanceRequest::hotkeyRelease:
            model.handleHotkeyRelease(app::AppModel::HotkeySource::remoteControl);
            break;
        case platform::InstanceRequest::quit:
            break;
        }
    });
    if (!channel) {
        if (platform::InstanceChannel::send(folder, platform::InstanceRequest::reopen)) return exitSuccess;
        std::cerr << "orvane: another instance is starting or does not answer\n";
        return exitFailure;
    }

    const platform::TerminationSignals quitOnSignals(quit);
    running = std::make_unique<RunningApplication>();
    // Once the event loop runs: the launch flow decides which window opens.
    running->mainExecutor().post([&running] {
        if (running) running->model().runInitialLaunchFlow();
    });
    const int status = QApplication::exec();
    running.reset();
    return status == 0 ? exitSuccess : exitFailure;
}

} // namespace

int runDesktopApplication(int argc, char** argv)
{
    try {
        return runApplication(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "orvane: " << e.what() << '\n';
        return exitFailure;
    }
}

} // namespace orvane::cli
