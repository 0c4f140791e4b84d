#include "platform/x11/X11KeyboardWatcher.h"

#include "platform/ModifierFlag.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane::platform {

namespace {

// Key events remembered for modifierFlagsAt: far more than the toolkit can lag behind.
constexpr std::size_t rememberedEvents = 256;

// XInputExtension names the injecting keyboards "... XTEST keyboard" ("Virtual core XTEST
// keyboard" for the core pointer's pair).
constexpr std::string_view injectingDeviceSuffix = "XTEST keyboard";

class WatcherMonitor final : public EventMonitor {
public:
    explicit WatcherMonitor(async::Subscription subscription) : subscription_(std::move(subscription)) {}

private:
    async::Subscription subscription_;
};

std::vector<unsigned> keysDownOnServer(Display* display)
{
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    std::vector<unsigned> down;
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        if (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) down.push_back(keycode);
    }
    return down;
}

bool capsLockedOnServer(Display* display)
{
    XkbStateRec state{};
    return XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

} // namespace

X11KeyboardWatcher::X11KeyboardWatcher(X11Display& display, X11Keymap& keymap, InjectedKeyRegistry& injected,
                                       const async::Executor& clock)
    : display_(display),
      keymap_(keymap),
      clock_(clock),
      injected_(injected.openStream(InjectedKeyRegistry::Coverage::everyInjection))
{
    events_ = display_.addListener([this](XEvent& event) { handle(event); });
    selectEvents();
    readDevices();
    capsLocked_ = capsLockedOnServer(display_.handle());
    resynchronize();
}

void X11KeyboardWatcher::selectEvents()
{
    Display* display = display_.handle();
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XISetMask(bits.data(), XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, static_cast<int>(bits.size()), bits.data()};
    display_.checked("watching the keyboard", [&] {
        XISelectEvents(display, display_.rootWindow(), &mask, 1);
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
    });
}

void X11KeyboardWatcher::readDevices()
{
    masterDevices_.clear();
    injectingDevices_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_.handle(), XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        if (device.use == XIMasterKeyboard || device.use == XIMasterPointer) masterDevices_.insert(device.deviceid);
        const std::string_view name = device.name ? device.name : "";
        if (device.use == XISlaveKeyboard && name.ends_with(injectingDeviceSuffix)) {
            injectingDevices_.insert(device.deviceid);
        }
    }
    if (devices) XIFreeDeviceInfo(devices);
}

void X11KeyboardWatcher::handle(XEvent& event)
{
    if (event.type == display_.keyboardExtensionEventBase()) {
        const auto& xkbEvent = reinterpret_cast<const XkbEvent&>(event);
        if (xkbEvent.any.xkb_type == XkbStateNotify) capsLocked_ = (xkbEvent.state.locked_mods & LockMask) != 0;
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != display_.inputExtensionOpcode() || !event.xcookie.data) {
        return;
    }
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        // Every key reaches us twice, from the device that sent it and from its master.
        if (masterDevices_.contains(raw->deviceid)) return;
        handleRawKey(raw->deviceid, static_cast<unsigned>(raw->detail), event.xcookie.evtype == XI_RawKeyPress, raw->time);
        break;
    }
    case XI_HierarchyChanged: {
        readDevices();
        // A device that went away cannot release its keys any more.
        const auto* change = static_cast<const XIHierarchyEvent*>(event.xcookie.data);
        for (int i = 0; i < change->num_info; ++i) {
            if (change->info[i].flags & (XISlaveRemoved | XIDeviceDisabled)) {
                const int gone = change->info[i].deviceid;
                std::erase_if(holds_, [gone](const Hold& hold) { return hold.device == gone; });
            }
        }
        updateTypingModifierHeld();
        break;
    }
    default:
        break;
    }
}

void X11KeyboardWatcher::handleRawKey(int device, unsigned keycode, bool isPress, unsigned long time)
{
    const auto userData = isInjectingDevice(device) ? injected_->claim(keycode, isPress, clock_.now()) : std::nullopt;
    const bool injected = userData.has_value();
    const auto sameKey = [&](const Hold& hold) {
        return hold.keycode == keycode && (hold.device == device || hold.device == unknownDevice);
    };
    const bool wasDown = std::any_of(holds_.begin(), holds_.end(), sameKey);
    if (isPress) {
        if (!wasDown) holds_.push_back(Hold{device, keycode, injected});
    } else {
        std::erase_if(holds_, sameKey);
    }
    updateTypingModifierHeld();

    const std::uint16_t code = virtualKeyCode(keycode);
    KeyEvent translated;
    translated.keycode = keycode;
    translated.injected = injected;
    translated.event.type = isModifierKey(code) ? KeyboardEventType::flagsChanged
                           : isPress           ? KeyboardEventType::keyDown
                                               : KeyboardEventType::keyUp;
    translated.event.keyCode = code;
    translated.event.modifierFlags = modifierFlags();
    if (history_.size() == rememberedEvents) history_.pop_front();
    history_.push_back(FlagsChange{time, keycode, isPress, translated.event.modifierFlags});
    translated.event.isRepeat = isPress && wasDown;
    translated.event.sourceUserData = userData.value_or(0);
    listeners_.notify(translated);
}

void X11KeyboardWatcher::updateTypingModifierHeld()
{
    const bool held = std::any_of(holds_.begin(), holds_.end(), [this](const Hold& hold) {
        return !hold.injected && keymap_.isTypingModifier(hold.keycode);
    });
    typingModifierHeld_.set(held);
}

std::uint64_t X11KeyboardWatcher::flagsOf(const std::vector<unsigned>& heldKeycodes) const
{
    std::uint64_t flags = capsLocked_ ? ModifierFlag::capsLock : 0;
    for (const unsigned keycode : heldKeycodes) flags |= heldModifierFlag(virtualKeyCode(keycode));
    return flags;
}

std::uint64_t X11KeyboardWatcher::modifierFlags() const
{
    std::vector<unsigned> held;
    held.reserve(holds_.size());
    for (const auto& hold : holds_) held.push_back(hold.keycode);
    return flagsOf(held);
}

std::uint64_t X11KeyboardWatcher::modifierFlagsAfter(unsigned keycode, bool isPress, unsigned long time)
{
    // The server sent the raw event before the toolkit's copy of it: after a round trip it is here.
    XSync(display_.handle(), False);
    display_.processPendingEvents();
    const auto sameTime = [time](const FlagsChange& change) {
        return static_cast<std::uint32_t>(change.time) == static_cast<std::uint32_t>(time);
    };
    for (auto change = history_.rbegin(); change != history_.rend(); ++change) {
        if (sameTime(*change) && change->keycode == keycode && change->isPress == isPress) return change->flags;
    }
    // Server times are 32-bit milliseconds that wrap around.
    const auto notAfter = [time](const FlagsChange& change) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(change.time) - static_cast<std::uint32_t>(time)) <= 0;
    };
    for (auto change = history_.rbegin(); change != history_.rend(); ++change) {
        if (notAfter(*change)) return change->flags;
    }
    return modifierFlags();
}

void X11KeyboardWatcher::resynchronize()
{
    const auto down = keysDownOnServer(display_.handle());
    std::erase_if(holds_, [&](const Hold& hold) { return std::find(down.begin(), down.end(), hold.keycode) == down.end(); });
    for (const unsigned keycode : down) {
        const bool known = std::any_of(holds_.begin(), holds_.end(), [keycode](const Hold& hold) { return hold.keycode == keycode; });
        if (!known) holds_.push_back(Hold{unknownDevice, keycode, false});
    }
    updateTypingModifierHeld();
}

async::Subscription X11KeyboardWatcher::addListener(std::function<void(const KeyEvent&)> listener)
{
    return listeners_.add(std::move(listener));
}

std::unique_ptr<EventMonitor> X11KeyboardWatcher::addMonitor(std::uint64_t eventMask,
                                                             EventMonitorFactory::GlobalHandler handler)
{
    auto subscription = listeners_.add([eventMask, handler = std::move(handler)](const KeyEvent& key) {
        if (eventMask & eventMaskBit(key.event.type)) handler(key.event);
    });
    return std::make_unique<WatcherMonitor>(std::move(subscription));
}

} // namespace orvane::platform
