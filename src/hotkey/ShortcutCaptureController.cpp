/*
 * Records one shortcut from the keyboard by installing two local monitors, for key-downs and for
 * modifier changes, that route each event to a member handler and withhold it. A key-down ends the
 * capture at once with the key and its relevant modifiers. A modifier change instead keeps the
 * last pressed modifier in `pendingModifierEvent_` and ends the capture only when that same key is
 * released. `finishCapture` and `stopCapture` share the handler, monitor list and pending event,
 * and clear all of them on every exit.
 */
#include "hotkey/ShortcutCaptureController.h"

#include <algorithm>
#include <utility>

namespace orvane::hotkey {

namespace {

using platform::KeyboardEvent;
using platform::KeyboardEventType;

} // namespace

std::shared_ptr<ShortcutCaptureController> ShortcutCaptureController::create(platform::EventMonitorFactory& eventMonitors)
{
    return std::make_shared<ShortcutCaptureController>(Passkey{}, eventMonitors);
}

ShortcutCaptureController::ShortcutCaptureController(Passkey, platform::EventMonitorFactory& eventMonitors)
    : eventMonitors_(eventMonitors)
{
}

void ShortcutCaptureController::startCapture(CaptureHandler handler)
{
    // Drops any earlier monitors and handler first, so a running capture ends without its handler
    // being called.
    stopCapture();
    captureHandler_ = std::move(handler);
    addCaptureMonitor(KeyboardEventType::keyDown, &ShortcutCaptureController::handleKeyDown);
    addCaptureMonitor(KeyboardEventType::flagsChanged, &ShortcutCaptureController::handleFlagsChanged);
    // Observers hear of the capture last, so that one that stops it at once leaves nothing behind.
    isCapturing_.set(true);
}

void ShortcutCaptureController::addCaptureMonitor(KeyboardEventType type, EventHandling handle)
{
    auto monitor = eventMonitors_.addLocalMonitor(
        platform::eventMaskBit(type),
        [weakSelf = weak_from_this(), handle](const KeyboardEvent& event) -> std::optional<KeyboardEvent> {
            const auto self = weakSelf.lock();
            // Once the controller is gone, the event passes through unchanged.
            if (!self) return event;
            ((*self).*handle)(event);
            // Returning nothing withholds the event from the windows.
            return std::nullopt;
        });
    // A monitor the factory could not make is left out, so that event type is simply not captured.
    if (monitor) monitors_.push_back(std::move(monitor));
}

void ShortcutCaptureController::stopCapture()
{
    monitors_.clear();
    pendingModifierEvent_.reset();
    captureHandler_ = nullptr;
    isCapturing_.set(false);
}

void ShortcutCaptureController::handleKeyDown(const KeyboardEvent& event)
{
    pendingModifierEvent_.reset();
    finishCapture(InputShortcut{event.keyCode, event.modifierFlags & InputShortcut::relevantModifierMask, false});
}

void ShortcutCaptureController::handleFlagsChanged(const KeyboardEvent& event)
{
    const auto& codes = InputShortcut::modifierKeyCodes;
    // Key codes that are not modifier keys are ignored, yet still withheld by the monitor.
    if (std::find(codes.begin(), codes.end(), event.keyCode) == codes.end()) return;
    const std::uint64_t flag = *InputShortcut::modifierFlag(event.keyCode); // every modifier key has one

    if ((event.modifierFlags & flag) == flag) {
        pendingModifierEvent_ = event;
        return;
    }
    // The key came up: a capture when it is the modifier that went down last, with nothing else
    // pressed in between.
    if (pendingModifierEvent_ && pendingModifierEvent_->keyCode == event.keyCode) {
        finishCapture(InputShortcut{event.keyCode, 0, true});
        return;
    }
    // Releasing any other modifier cancels the pending one: Shift down, Command down (now
    // pending), Shift up (no match, reset), Command up (nothing pending), so no capture.
    pendingModifierEvent_.reset();
}

void ShortcutCaptureController::finishCapture(const InputShortcut& shortcut)
{
    // The handler is taken before `stopCapture` nulls it, and called afterwards, so it may start a
    // new capture.
    auto handler = std::move(captureHandler_);
    stopCapture();
    if (handler) handler(shortcut);
}

} // namespace orvane::hotkey
