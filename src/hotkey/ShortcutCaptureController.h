#pragma once

#include "async/Published.h"
#include "hotkey/InputShortcut.h"
#include "platform/EventMonitor.h"
#include "platform/KeyboardEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane::hotkey {

// Records a new shortcut from the keyboard while one of the program's own windows has the focus:
// the next key pressed (with whatever modifiers are held) or the next modifier key pressed and
// released on its own becomes the shortcut. While capturing, key-downs and modifier changes are
// withheld from the windows so that they neither type nor trigger controls.
//
// Lives in a std::shared_ptr (its monitors hold it weakly). Main thread only; the event monitor
// factory must outlive it.
class ShortcutCaptureController : public std::enable_shared_from_this<ShortcutCaptureController> {
    struct Passkey {};

public:
    using CaptureHandler = std::function<void(const InputShortcut& shortcut)>;

    [[nodiscard]] static std::shared_ptr<ShortcutCaptureController> create(platform::EventMonitorFactory& eventMonitors);
    ShortcutCaptureController(Passkey, platform::EventMonitorFactory& eventMonitors);
    ShortcutCaptureController(const ShortcutCaptureController&) = delete;
    ShortcutCaptureController& operator=(const ShortcutCaptureController&) = delete;

    // A capture is running; views show their waiting-for-a-key state from it.
    [[nodiscard]] bool isCapturing() const noexcept { return isCapturing_.get(); }
    // Calls `observer` with every change of isCapturing.
    [[nodiscard]] async::Subscription observeIsCapturing(async::Published<bool>::Observer observer)
    {
        return isCapturing_.observe(std::move(observer));
    }

    // Starts a capture that ends by calling `handler` once with the new shortcut, after the
    // capture has ended. A running capture ends silently first; its handler is never called.
    void startCapture(CaptureHandler handler);
    // Ends any capture without a result. Idempotent.
    void stopCapture();

private:
    using EventHandling = void (ShortcutCaptureController::*)(const platform::KeyboardEvent& event);

    // A local monitor that hands the events of `type` to `handle` and withholds them.
    void addCaptureMonitor(platform::KeyboardEventType type, EventHandling handle);
    void handleKeyDown(const platform::KeyboardEvent& event);
    void handleFlagsChanged(const platform::KeyboardEvent& event);
    void finishCapture(const InputShortcut& shortcut);

    platform::EventMonitorFactory& eventMonitors_;
    async::Published<bool> isCapturing_{false};
    std::vector<std::unique_ptr<platform::EventMonitor>> monitors_;
    // The flags-changed event of a modifier key that went down and has not come up yet.
    std::optional<platform::KeyboardEvent> pendingModifierEvent_;
    CaptureHandler captureHandler_;
};

} // namespace orvane::hotkey
