// Random sequences of keyboard events, restarts, focus changes and tap failures against the global
// hotkey monitor. Checks that the owner hears press and release strictly in turn (never a release
// without a press), that the monitor's own idea of the press agrees, that local monitors never
// withhold, and that the tap withholds nothing but the shortcut's own key: its key-down with
// exactly the shortcut's modifiers, and then that key's repeats and key-up, never a synthesized
// event and never in this application unless asked to.

#include "hotkey/GlobalHotkeyMonitor.h"
#include "support/FakeApplicationState.h"
#include "support/FakeEventMonitors.h"
#include "support/FakeEventTap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

using orvane::hotkey::GlobalHotkeyMonitor;
using orvane::hotkey::InputShortcut;
using orvane::platform::KeyboardEvent;
using orvane::platform::KeyboardEventType;

void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "hotkey monitor: %s\n", what);
    std::abort();
}

// Keys and flags from a small set most of the time, so that events meet the shortcut often.
std::uint16_t pickKeyCode(FuzzedDataProvider& input)
{
    constexpr std::uint16_t keys[] = {49, 0, 61, 58, 55, 54, 56, 57, 59, 63, 53};
    if (input.ConsumeBool()) return input.ConsumeIntegral<std::uint16_t>();
    return input.PickValueInArray(keys);
}

std::uint64_t pickFlags(FuzzedDataProvider& input)
{
    if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<std::uint64_t>();
    // One bit each for Caps Lock, Shift, Control, Option, Command, numeric pad, help, Function.
    return std::uint64_t{input.ConsumeIntegral<std::uint8_t>()} << 16;
}

InputShortcut pickShortcut(FuzzedDataProvider& input)
{
    const InputShortcut shortcuts[] = {
        InputShortcut::defaultShortcut,
        {49, 0x80000, false},
        {0, 0x120000, false},
        {49, 0, false},
        {58, 0, true},
        {57, 0, true},
    };
    if (input.ConsumeBool()) return input.PickValueInArray(shortcuts);
    return {pickKeyCode(input), pickFlags(input), input.ConsumeBool()};
}

KeyboardEvent pickEvent(FuzzedDataProvider& input)
{
    constexpr std::uint32_t types[] = {10, 11, 12, 10, 11, 12, 0xFFFFFFFE, 0xFFFFFFFF};
    KeyboardEvent event;
    event.type = static_cast<KeyboardEventType>(input.ConsumeBool() ? input.PickValueInArray(types)
                                                                      : input.ConsumeIntegral<std::uint32_t>());
    event.keyCode = pickKeyCode(input);
    event.modifierFlags = pickFlags(input);
    event.isRepeat = input.ConsumeBool();
    if (input.ConsumeBool()) event.sourceUserData = input.ConsumeBool() ? orvane::platform::ownEventMarker : input.ConsumeIntegral<std::int64_t>();
    return event;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    orvane::testing::FakeEventTapFactory taps;
    orvane::testing::FakeEventMonitorFactory monitors;
    orvane::testing::FakeApplicationState application;
    const auto monitor = GlobalHotkeyMonitor::create(taps, monitors, application);

    bool pressed = false;
    std::optional<InputShortcut> shortcut;
    bool consumeWhileActive = false;
    // The tap withheld a key-down of the shortcut's key and has not seen its key-up since.
    bool withholdingKey = false;
    const auto onPress = [&] {
        check(!pressed, "press reported twice");
        pressed = true;
    };
    const auto onRelease = [&] {
        check(pressed, "release reported without a press");
        pressed = false;
    };

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0: {
            const auto next = pickShortcut(input);
            consumeWhileActive = input.ConsumeBool();
            if (shortcut != next) withholdingKey = false;
            shortcut = next;
            monitor->start(next, consumeWhileActive, onPress, onRelease);
            break;
        }
        case 1:
            monitor->stop();
            shortcut.reset();
            pressed = false;
            withholdingKey = false;
            break;
        case 2:
        case 3: {
            const auto event = pickEvent(input);
            const bool tapSees = taps.isTapEnabled();
            const auto passed = taps.deliver(event);
            const bool isShortcutKey = shortcut && !shortcut->isModifierOnly && event.keyCode == shortcut->keyCode;
            if (!passed) {
                check(isShortcutKey, "withheld an event of another key");
                check(event.sourceUserData != orvane::platform::ownEventMarker, "withheld a synthesized event");
                check(!application.active || consumeWhileActive, "withheld a key in this application");
                if (event.type == KeyboardEventType::keyDown) {
                    const auto mask = InputShortcut::relevantModifierMask;
                    check((event.modifierFlags & mask) == (shortcut->modifiersRawValue & mask) || withholdingKey,
                          "withheld a key-down with other modifiers before the shortcut's");
                    withholdingKey = true;
                } else {
                    check(event.type == KeyboardEventType::keyUp, "withheld an event that is no key-down or key-up");
                    check(withholdingKey, "withheld a key-up whose key-down went through");
                }
            } else {
                check(*passed == event, "changed an event it passed on");
            }
            if (tapSees && isShortcutKey && event.type == KeyboardEventType::keyUp) withholdingKey = false;
            break;
        }
        case 4:
            monitors.deliverGlobal(pickEvent(input));
            break;
        case 5: {
            const auto event = pickEvent(input);
            check(monitors.deliverLocal(event) == event, "a local monitor changed or withheld an event");
            break;
        }
        case 6:
            application.active = input.ConsumeBool();
            break;
        case 7:
            taps.failsCreation = input.ConsumeBool();
            break;
        case 8:
            taps.disableCurrentTap(input.ConsumeBool() ? KeyboardEventType::tapDisabledByTimeout
                                                       : KeyboardEventType::tapDisabledByUserInput);
            break;
        }
        check(monitor->isPressed() == pressed, "the monitor's press state differs from what it reported");
    }
    return 0;
}
