#pragma once

#include "platform/KeyCode.h"
#include "platform/KeyboardEvent.h"
#include "platform/ModifierFlag.h"
#include "support/FakeApplicationState.h"
#include "support/FakeEventMonitors.h"
#include "support/FakeEventTap.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace orvane::testing {

// The user's keyboard on a desktop, as keyboard code meets it through the fakes. Keys go down and
// up; the modifier flags follow from the modifier keys held and the Caps Lock state (the left and
// right key of a kind share a flag); every event goes where the desktop sends it: through the
// event tap first, then to the active application, where this application's local monitors see
// it (FakeApplicationState::active) or else the global monitors do. Header-only.
class FakeKeyboard {
public:
    FakeKeyboard(FakeEventTapFactory& taps, FakeEventMonitorFactory& monitors, const FakeApplicationState& application)
        : taps_(taps), monitors_(monitors), application_(application)
    {
    }

    // A modifier key sends flags-changed (Caps Lock toggles its lock on the way down), any other
    // key a key-down. Each returns whether the event reached the focused window.
    bool press(std::uint16_t keyCode)
    {
        if (keyCode == platform::KeyCode::capsLock) capsLocked_ = !capsLocked_;
        if (isModifierKey(keyCode)) {
            held_.insert(keyCode);
            return send(event(platform::KeyboardEventType::flagsChanged, keyCode));
        }
        return send(event(platform::KeyboardEventType::keyDown, keyCode));
    }
    // An auto-repeated key-down of a held key.
    bool repeat(std::uint16_t keyCode)
    {
        auto repeated = event(platform::KeyboardEventType::keyDown, keyCode);
        repeated.isRepeat = true;
        return send(repeated);
    }
    bool release(std::uint16_t keyCode)
    {
        if (isModifierKey(keyCode)) {
            held_.erase(keyCode);
            return send(event(platform::KeyboardEventType::flagsChanged, keyCode));
        }
        return send(event(platform::KeyboardEventType::keyUp, keyCode));
    }

    // Sends an event as it is, e.g. one the program synthesized.
    bool send(const platform::KeyboardEvent& sent)
    {
        const auto passed = taps_.deliver(sent);
        if (!passed) return false;
        std::optional<platform::KeyboardEvent> delivered = passed;
        if (application_.active) {
            delivered = monitors_.deliverLocal(*passed);
        } else {
            monitors_.deliverGlobal(*passed);
        }
        if (delivered) received_.push_back(*delivered);
        return delivered.has_value();
    }

    // An event of this keyboard with the flags in effect now.
    [[nodiscard]] platform::KeyboardEvent event(platform::KeyboardEventType type, std::uint16_t keyCode) const
    {
        return platform::KeyboardEvent{type, keyCode, flags(), false, 0};
    }

    [[nodiscard]] std::uint64_t flags() const
    {
        std::uint64_t flags = capsLocked_ ? platform::ModifierFlag::capsLock : 0;
        for (const auto key : held_) flags |= flagOf(key);
        return flags;
    }

    // The events that reached the focused window, in order.
    [[nodiscard]] const std::vector<platform::KeyboardEvent>& received() const { return received_; }

private:
    static bool isModifierKey(std::uint16_t keyCode)
    {
        return keyCode >= platform::KeyCode::rightCommand && keyCode <= platform::KeyCode::function;
    }

    static std::uint64_t flagOf(std::uint16_t keyCode)
    {
        using platform::KeyCode;
        using platform::ModifierFlag;
        switch (keyCode) {
        case KeyCode::command:
        case KeyCode::rightCommand: return ModifierFlag::command;
        case KeyCode::shift:
        case KeyCode::rightShift: return ModifierFlag::shift;
        case KeyCode::option:
        case KeyCode::rightOption: return ModifierFlag::option;
        case KeyCode::control:
        case KeyCode::rightControl: return ModifierFlag::control;
        case KeyCode::function: return ModifierFlag::function;
        default: return 0; // Caps Lock counts by its lock, not by being held
        }
    }

    FakeEventTapFactory& taps_;
    FakeEventMonitorFactory& monitors_;
    const FakeApplicationState& application_;
    std::set<std::uint16_t> held_;
    bool capsLocked_ = false;
    std::vector<platform::KeyboardEvent> received_;
};

} // namespace orvane::testing
