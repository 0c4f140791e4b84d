#pragma once

#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/SystemPermissions.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/linux/X11Display.h"

#include <mutex>

namespace orvane::cli {

// Stand-ins for the desktop services that this build has no adapter for yet, each as much of
// the real service as the X server and Qt give without more code. DesktopPlatform.cpp names
// them in one place each; the real adapters replace them there.

// No permission system stands between the program and the microphone or XTEST: both count as
// granted; there is no settings pane to open.
class GrantedPermissions final : public platform::SystemPermissions {
public:
    [[nodiscard]] platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool)> completion) override;
    [[nodiscard]] bool isAccessibilityTrusted() const override { return true; }
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
};

// No accessibility-bus client: the process may post input (XTEST), and no element is reachable,
// so insertion always types.
class InputOnlyAccessibility final : public platform::Accessibility {
public:
    [[nodiscard]] bool isProcessTrusted() const override { return true; }
    [[nodiscard]] std::unique_ptr<platform::AccessibilityElement> focusedElement() override { return nullptr; }
};

// The owner of the active window, asked on a connection of its own (typing asks from its
// background thread), as the workspace's frontmost application; nothing else of a workspace.
class ActiveWindowWorkspace final : public platform::Workspace {
public:
    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override;
    [[nodiscard]] std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override;
    [[nodiscard]] std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const platform::OpenConfiguration&,
                         OpenCompletion completion) override;
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override;
    std::error_code moveToTrash(const std::filesystem::path&) override;

private:
    mutable std::mutex mutex_;
    mutable platform::X11Display display_;
};

// The window list as the active window alone: a normal window of the active window's owner,
// numbered by that owner (a change of window within one application goes unseen).
class ActiveWindowList final : public platform::WindowList {
public:
    explicit ActiveWindowList(std::shared_ptr<const platform::Workspace> workspace) : workspace_(std::move(workspace)) {}
    [[nodiscard]] std::optional<std::vector<platform::WindowListEntry>> onScreenWindows() const override;

private:
    std::shared_ptr<const platform::Workspace> workspace_;
};

// The clipboard through Qt: one item whose types are the clipboard's formats. GUI thread only.
class QtClipboardPasteboard final : public platform::Pasteboard {
public:
    QtClipboardPasteboard();
    ~QtClipboardPasteboard() override;
    QtClipboardPasteboard(const QtClipboardPasteboard&) = delete;
    QtClipboardPasteboard& operator=(const QtClipboardPasteboard&) = delete;

    [[nodiscard]] std::int64_t changeCount() const override { return changeCount_; }
    [[nodiscard]] std::size_t itemCount() const override;
    [[nodiscard]] std::vector<std::string> types(std::size_t index) const override;
    [[nodiscard]] std::optional<Data> data(std::size_t index, std::string_view type) const override;
    void clearContents() override;
    void setString(std::string_view text) override;
    void writeItems(const std::vector<Item>& items) override;

private:
    class Watcher;
    std::int64_t changeCount_ = 0;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace orvane::cli
