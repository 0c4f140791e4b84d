// orvane insert: puts stdin into the focused window of the X11 desktop with one of the program's
// insertion methods.
#include "async/Cancellation.h"
#include "async/Promise.h"
#include "async/Spawn.h"
#include "async/Task.h"
#include "async/ThreadPool.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/X11Desktop.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/Accessibility.h"
#include "platform/Unicode.h"
#include "platform/Workspace.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11KeyboardEventPoster.h"
#include "platform/linux/XTestTypist.h"
#include "platform/qt/TerminationSignals.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvane::cli {

namespace {

// The accessibility service as far as this build reaches it: the process may post and watch
// input when the X server offers XTEST and XInputExtension (which the desktop's connection has
// checked), and no element is reachable (there is no accessibility-bus client in this build),
// so insertion always types.
class InputOnlyAccessibility final : public platform::Accessibility {
public:
    [[nodiscard]] bool isProcessTrusted() const override { return true; }
    [[nodiscard]] std::unique_ptr<platform::AccessibilityElement> focusedElement() override { return nullptr; }
};

// The workspace as insertion asks it: this process and the owner of the active window, asked on
// a connection of its own so that typing may ask from its background thread. Bundles, volumes
// and the Trash belong to relocation, which does not apply on Linux.
class ActiveWindowWorkspace final : public platform::Workspace {
public:
    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override { return getpid(); }

    [[nodiscard]] std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        const std::lock_guard lock(mutex_);
        return platform::activeWindowProcess(display_);
    }

    [[nodiscard]] std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const platform::OpenConfiguration&,
                         OpenCompletion completion) override
    {
        completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
    }
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    std::error_code moveToTrash(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }

private:
    mutable std::mutex mutex_;
    mutable platform::X11Display display_;
};

// Waits for the insertion, then until the typist has sent everything and the windows have
// handled it (so that its borrowed keys can be given back without changing a character still on
// its way), then ends the event loop. The insertion's error, if any, goes to `failure`.
async::Task<void> settleAfter(async::TaskHandle<void> insertion, platform::XTestTypist* typist,
                              std::exception_ptr* failure)
{
    try {
        co_await insertion.result();
    } catch (...) {
        *failure = std::current_exception();
    }
    // Everything posted is queued with the typist by now.
    const async::Promise<void> settled;
    typist->whenSettled([settled] { settled.resolve(); });
    co_await settled.value();
    QCoreApplication::quit();
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto method = arguments.requiredOption("method");
    arguments.finish();
    if (method == "clipboard-command-v") {
        throw UsageError("--method clipboard-command-v needs the X11 clipboard, which this build does not have yet");
    }
    if (method != insertion::UnicodeKeyboardTextInsertion::identifierValue) {
        throw UsageError("--method is unicode-keyboard-events or clipboard-command-v, not \"" + method + "\"");
    }
    const std::string text(std::istreambuf_iterator<char>(std::cin), {});
    if (!platform::isValidUtf8(text)) throw UsageError("the input is not valid UTF-8");

    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    X11Desktop desktop;
    platform::XTestTypist typist(desktop.display, desktop.keymap, desktop.watcher, desktop.injected, desktop.executor);
    platform::X11KeyboardEventPoster poster(typist, desktop.keymap, desktop.executor);
    InputOnlyAccessibility accessibility;
    ActiveWindowWorkspace workspace;
    async::ThreadPool background(1);
    insertion::UnicodeKeyboardTextInsertion insertion(accessibility, poster, workspace, background);

    std::exception_ptr failure;
    const auto inserting = async::spawn(desktop.executor, insertion.insert(text));
    // A signal stops the typing where it is; what was typed stays, the rest is dropped.
    const platform::TerminationSignals stopOnSignals([inserting] { inserting.cancel(); });
    const auto settling = async::spawn(desktop.executor, settleAfter(inserting, &typist, &failure));
    QCoreApplication::exec();
    if (async::isCancellation(failure)) {
        std::cerr << "orvane insert: interrupted\n";
        return exitFailure;
    }
    if (failure) std::rethrow_exception(failure);
    return exitSuccess;
}

} // namespace

extern const Command insertCommand{
    "insert",
    "orvane insert --method unicode-keyboard-events\n"
    "                              types stdin (UTF-8, exactly) into the focused window",
    run,
};

} // namespace orvane::cli
