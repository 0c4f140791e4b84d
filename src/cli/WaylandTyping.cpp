/*
 * Builds the Wayland side of typing and pasting. It opens the compositor's virtual keyboard, and
 * on a client thread its data-control clipboard and toplevel list. It joins these with X11
 * adapters into a workspace, a window list and a keyboard poster, each of which asks the X11
 * workspace for a frontmost process on every call and uses Wayland when there is none. The two
 * command helpers at the end each run one insertion to completion on their own run loop and
 * one-thread pool. The paste helper then reports its exit code through the hand-off and keeps
 * serving the clipboard while it still owns it.
 */
#include "cli/WaylandTyping.h"

#include "async/BlockOn.h"
#include "async/RunLoop.h"
#include "async/ThreadPool.h"
#include "cli/ClipboardHandOff.h"
#include "cli/Command.h"
#include "insertion/ClipboardTextInsertion.h"
#include "insertion/PasteKeyRules.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/Accessibility.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/wayland/WaylandClientThread.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandKeyboardEventPoster.h"
#include "platform/wayland/WaylandPasteDelivery.h"
#include "platform/wayland/WaylandToplevels.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

namespace orvane::cli {

namespace {

// What a Wayland window lets another program know of it: nothing.
class UnseenWindows final : public platform::Workspace, public platform::Accessibility {
public:
    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override
    {
        // The only query here with a real answer: this process's own id, from getpid.
        return static_cast<platform::ProcessIdentifier>(::getpid());
    }
    [[nodiscard]] std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        return std::nullopt;
    }
    [[nodiscard]] std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const platform::OpenConfiguration&, OpenCompletion completion) override
    {
        // The completion runs at once, before the call returns, with no application and
        // operation_not_supported.
        completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
    }
    // No error channel to report through, so the request is silently dropped.
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    std::error_code moveToTrash(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }

    // The compositor lets any client type: nothing to be granted.
    [[nodiscard]] bool isProcessTrusted() const override { return true; }
    // No focused element: nothing can be read from or written to the Wayland window's field
    // through accessibility.
    [[nodiscard]] std::unique_ptr<platform::AccessibilityElement> focusedElement() override { return nullptr; }
};

// The app id of the activated toplevel, for the paste-key rules; nullopt without the list or
// with no window activated.
std::optional<std::string> activatedAppId(const platform::WaylandToplevels* toplevels)
{
    // Without a toplevel list there is no app id, so the paste-key rules fall back to the usual
    // key.
    if (toplevels == nullptr) return std::nullopt;
    const auto windows = toplevels->windows();
    // Only the first listed window is looked at: when it is not the activated one, the result is
    // nullopt even if a later entry is activated. A missing list and an empty list give the same
    // result.
    if (!windows || windows->empty() || !windows->front().isActivated) return std::nullopt;
    return windows->front().appId;
}

// How often the child that serves the clipboard looks whether it still owns it: data-control
// tells of a new selection on the connection's thread only.
constexpr std::chrono::milliseconds ownershipCheckInterval{100};

} // namespace

std::shared_ptr<platform::WaylandKeyboardEventPoster> waylandKeyboard()
{
    // Outside a Wayland session no connection is tried. A compositor without a virtual keyboard
    // shows up as a std::system_error from the constructor and becomes nullptr; any other
    // exception propagates.
    if (!platform::WaylandConnection::isWaylandSession()) return nullptr;
    try {
        return std::make_shared<platform::WaylandKeyboardEventPoster>();
    } catch (const std::system_error&) {
        return nullptr;
    }
}

WlrootsSession wlrootsSession(std::vector<std::string> ownAppIds)
{
    // Returns a session with both members null when this is not a Wayland session or the client
    // thread cannot connect.
    if (!platform::WaylandConnection::isWaylandSession()) return {};
    std::shared_ptr<platform::WaylandClientThread> connection;
    try {
        connection = std::make_shared<platform::WaylandClientThread>();
    } catch (const std::system_error&) {
        return {};
    }
    WlrootsSession session;
    try {
        // A data-control failure leaves the pasteboard null, but the toplevel list is still tried
        // on the same connection.
        session.pasteboard = std::make_shared<platform::WaylandDataControlPasteboard>(connection);
    } catch (const std::system_error&) {
        // No data-control: the X11 clipboard, which XWayland passes on to Wayland's windows.
    }
    auto toplevels = std::make_shared<const platform::WaylandToplevels>(connection, std::move(ownAppIds));
    // The toplevel list is kept only when windows() yields a value; an empty but present list
    // still counts as offered.
    if (toplevels->windows()) session.toplevels = std::move(toplevels);
    return session;
}

std::shared_ptr<platform::KeyboardEventPoster> waylandPasteKeys(
    std::shared_ptr<platform::KeyboardEventPoster> keys, std::shared_ptr<platform::WaylandDataControlPasteboard> pasteboard,
    std::shared_ptr<const platform::WaylandToplevels> toplevels)
{
    // The delivery holds its poster and pasteboard by reference: the deleter keeps them.
    auto* delivery = new platform::WaylandPasteDelivery(
        *keys, *pasteboard, [toplevels] { return activatedAppId(toplevels.get()); });
    // The deleter's captured copies of `keys` and `pasteboard` keep them alive for exactly as long
    // as the delivery that refers to them.
    return std::shared_ptr<platform::KeyboardEventPoster>(
        delivery, [keys, pasteboard](const platform::KeyboardEventPoster* poster) { delete poster; });
}

SessionWorkspace::SessionWorkspace(std::shared_ptr<platform::Workspace> x11,
                                   std::shared_ptr<const platform::Workspace> wayland)
    : x11_(std::move(x11)), wayland_(std::move(wayland))
{
}

platform::ProcessIdentifier SessionWorkspace::currentProcessIdentifier() const
{
    return x11_->currentProcessIdentifier();
}

std::optional<platform::ProcessIdentifier> SessionWorkspace::frontmostApplicationProcessIdentifier() const
{
    // XWayland names a process only while one of its windows has the focus. A nullopt here
    // therefore means a Wayland window is in front, and the Wayland workspace is asked instead.
    if (const auto process = x11_->frontmostApplicationProcessIdentifier()) return process;
    return wayland_->frontmostApplicationProcessIdentifier();
}

std::vector<std::shared_ptr<platform::RunningApplication>> SessionWorkspace::runningApplications(
    std::string_view bundleIdentifier) const
{
    // Everything but the frontmost query goes to X11, as SessionWorkspace's contract says.
    return x11_->runningApplications(bundleIdentifier);
}

void SessionWorkspace::openApplication(const std::filesystem::path& applicationURL,
                                       const platform::OpenConfiguration& configuration, OpenCompletion completion)
{
    x11_->openApplication(applicationURL, configuration, std::move(completion));
}

void SessionWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls)
{
    x11_->activateFileViewerSelecting(urls);
}

std::error_code SessionWorkspace::unmountAndEjectDevice(const std::filesystem::path& volumeURL)
{
    return x11_->unmountAndEjectDevice(volumeURL);
}

std::error_code SessionWorkspace::moveToTrash(const std::filesystem::path& url)
{
    return x11_->moveToTrash(url);
}

SessionWindowList::SessionWindowList(std::shared_ptr<const platform::WindowList> x11,
                                     std::shared_ptr<const platform::WindowList> wayland,
                                     std::shared_ptr<const platform::Workspace> x11Workspace)
    : x11_(std::move(x11)), wayland_(std::move(wayland)), x11Workspace_(std::move(x11Workspace))
{
}

std::optional<std::vector<platform::WindowListEntry>> SessionWindowList::onScreenWindows() const
{
    return current().onScreenWindows();
}

std::optional<platform::WindowListEntry> SessionWindowList::firstOnScreenWindow(
    const std::function<bool(const platform::WindowListEntry&)>& matches) const
{
    return current().firstOnScreenWindow(matches);
}

const platform::WindowList& SessionWindowList::current() const
{
    // This is decided again on every call, so two calls in a row can read different lists if the
    // focus moves between them.
    return x11Workspace_->frontmostApplicationProcessIdentifier() ? *x11_ : *wayland_;
}

SessionKeyboardEventPoster::SessionKeyboardEventPoster(std::shared_ptr<platform::KeyboardEventPoster> x11,
                                                       std::shared_ptr<platform::KeyboardEventPoster> wayland,
                                                       std::shared_ptr<const platform::Workspace> workspace)
    : x11_(std::move(x11)), wayland_(std::move(wayland)), workspace_(std::move(workspace))
{
}

std::unique_ptr<platform::KeyboardEventSource> SessionKeyboardEventPoster::createEventSource(
    platform::EventSourceStateID state)
{
    // Both posters' events are the same records: either source serves both.
    return x11_->createEventSource(state);
}

async::Task<platform::KeyboardEventDelivery> SessionKeyboardEventPoster::postToProcess(
    platform::KeyboardEventTarget target, std::vector<platform::SyntheticKeyboardEvent> events)
{
    // Each post picks its poster at the moment it is called, so one text can go partly to X11 and
    // partly to Wayland if the focus changes mid-insertion.
    return current().postToProcess(target, std::move(events));
}

async::Task<platform::KeyboardEventDelivery> SessionKeyboardEventPoster::post(
    platform::EventTapLocation location, std::vector<platform::SyntheticKeyboardEvent> events)
{
    return current().post(location, std::move(events));
}

async::Task<platform::KeyboardEventDelivery> SessionKeyboardEventPoster::postPaste(platform::PasteShortcut shortcut)
{
    return current().postPaste(std::move(shortcut));
}

async::Task<void> SessionKeyboardEventPoster::whenHandled()
{
    // Both are awaited in turn, X11 then Wayland, including the poster that took no events since
    // the last post.
    co_await x11_->whenHandled();
    co_await wayland_->whenHandled();
}

platform::KeyboardEventPoster& SessionKeyboardEventPoster::current() const
{
    // XWayland names no active window while a Wayland window has the focus.
    return workspace_->frontmostApplicationProcessIdentifier() ? *x11_ : *wayland_;
}

int typeOnWayland(const std::string& text, platform::KeyboardEventPoster& keyboard)
{
    // One object serves as both the workspace and the accessibility: it names no window in front
    // and no focused element.
    UnseenWindows windows;
    async::ThreadPool background(1);
    insertion::UnicodeKeyboardTextInsertion insertion(windows, keyboard, windows, background);
    async::RunLoop loop;
    try {
        // blockOn drives the loop until the insertion's task finishes. Only std::exception
        // failures are mapped to exitFailure; anything else propagates out.
        async::blockOn(loop, insertion.insert(text));
    } catch (const std::exception& e) {
        std::cerr << "orvane insert: " << e.what() << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

std::optional<int> pasteOnWayland(const std::string& text, ClipboardHandOff& handOff)
{
    // Every early return happens before anything is typed or put on the clipboard, so the caller
    // can still fall back to the X11 clipboard.
    const auto keyboard = waylandKeyboard();
    if (!keyboard) return std::nullopt;
    std::shared_ptr<platform::WaylandClientThread> connection;
    std::unique_ptr<platform::WaylandDataControlPasteboard> pasteboard;
    try {
        connection = std::make_shared<platform::WaylandClientThread>();
        pasteboard = std::make_unique<platform::WaylandDataControlPasteboard>(connection);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // The window in front names the paste key by its app id; without the list, the usual key.
    const platform::WaylandToplevels toplevels(connection, {});
    // The lambda captures `toplevels` by reference. The poster is declared after it, so it is
    // destroyed first and the reference never outlives the list.
    platform::WaylandPasteDelivery poster(*keyboard, *pasteboard, [&toplevels] { return activatedAppId(&toplevels); });
    UnseenWindows windows;
    async::ThreadPool background(1);
    async::RunLoop loop;
    const auto defaults = std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath());
    insertion::ClipboardTextInsertion insertion(*pasteboard, poster, windows, loop, background,
                                                [defaults] { return insertion::loadPasteKeyRules(*defaults); });
    int code = exitSuccess;
    try {
        async::blockOn(loop, insertion.insert(text));
    } catch (const std::exception& e) {
        std::cerr << "orvane insert: " << e.what() << '\n';
        code = exitFailure;
    }
    // The code is reported before the clipboard is served, so the parent gets the result while
    // this child keeps serving.
    handOff.report(code);
    try {
        while (pasteboard->ownsContents()) std::this_thread::sleep_for(ownershipCheckInterval);
    } catch (const std::system_error&) {
        // The compositor went away, and the clipboard with it.
    }
    // The insertion's code is returned whether serving ended by a lost selection or by a lost
    // compositor.
    return code;
}

} // namespace orvane::cli
