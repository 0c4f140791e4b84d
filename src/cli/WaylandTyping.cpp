#include "cli/WaylandTyping.h"

#include "async/BlockOn.h"
#include "async/RunLoop.h"
#include "async/ThreadPool.h"
#include "cli/Command.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/Accessibility.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeyboardEventPoster.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <system_error>

namespace orvane::cli {

namespace {

// What a Wayland window lets another program know of it: nothing.
class UnseenWindows final : public platform::Workspace, public platform::Accessibility {
public:
    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override
    {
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

    // The compositor lets any client type: nothing to be granted.
    [[nodiscard]] bool isProcessTrusted() const override { return true; }
    [[nodiscard]] std::unique_ptr<platform::AccessibilityElement> focusedElement() override { return nullptr; }
};

} // namespace

std::shared_ptr<platform::WaylandKeyboardEventPoster> waylandKeyboard()
{
    if (!platform::WaylandConnection::isWaylandSession()) return nullptr;
    try {
        return std::make_shared<platform::WaylandKeyboardEventPoster>();
    } catch (const std::system_error&) {
        return nullptr;
    }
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

platform::KeyboardEventPoster& SessionKeyboardEventPoster::current() const
{
    // XWayland names no active window while a Wayland window has the focus.
    return workspace_->frontmostApplicationProcessIdentifier() ? *x11_ : *wayland_;
}

int typeOnWayland(const std::string& text, platform::KeyboardEventPoster& keyboard)
{
    UnseenWindows windows;
    async::ThreadPool background(1);
    insertion::UnicodeKeyboardTextInsertion insertion(windows, keyboard, windows, background);
    async::RunLoop loop;
    try {
        async::blockOn(loop, insertion.insert(text));
    } catch (const std::exception& e) {
        std::cerr << "orvane insert: " << e.what() << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace orvane::cli
