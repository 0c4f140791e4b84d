#include "platform/x11/X11EventTapFactory.h"

#include "platform/ModifierFlag.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace orvane::platform {

struct X11EventTapFactory::TapState {
    EventTapCallback callback;
    std::vector<unsigned> keycodes;
    std::vector<int> modifiers;
    bool enabled = false;
    bool grabbed = false;
    // The tap has been destroyed: its callback is not called any more.
    bool removed = false;
};

class X11EventTapFactory::Tap final : public EventTap {
public:
    Tap(X11EventTapFactory& factory, std::shared_ptr<TapState> state) : factory_(factory), state_(std::move(state)) {}
    ~Tap() override
    {
        state_->removed = true;
        factory_.ungrab(*state_);
        factory_.forget(*state_);
    }

    void setEnabled(bool enabled) override
    {
        state_->enabled = enabled;
        // A key grabbed meanwhile by another client stays out of reach: the tap then sees nothing.
        if (enabled && !state_->grabbed && !state_->keycodes.empty()) static_cast<void>(factory_.grab(*state_));
        if (!enabled) factory_.ungrab(*state_);
    }

private:
    X11EventTapFactory& factory_;
    std::shared_ptr<TapState> state_;
};

namespace {

int masterKeyboardOf(Display* display)
{
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    int found = 0;
    for (int i = 0; i < count && found == 0; ++i) {
        if (devices[i].use == XIMasterKeyboard) found = devices[i].deviceid;
    }
    if (devices) XIFreeDeviceInfo(devices);
    return found;
}

// The key events of `device`, as a grab asks for them.
class KeyEventMask {
public:
    explicit KeyEventMask(int device) : mask_{device, static_cast<int>(bits_.size()), bits_.data()}
    {
        XISetMask(bits_.data(), XI_KeyPress);
        XISetMask(bits_.data(), XI_KeyRelease);
    }
    KeyEventMask(const KeyEventMask&) = delete;
    KeyEventMask& operator=(const KeyEventMask&) = delete;
    XIEventMask* get() { return &mask_; }

private:
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits_{};
    XIEventMask mask_;
};

// Every value made of at least one of `masks`.
std::vector<int> nonEmptyUnions(const std::vector<int>& masks)
{
    std::vector<int> unions;
    for (unsigned subset = 1; subset < (1u << masks.size()); ++subset) {
        int combined = 0;
        for (std::size_t i = 0; i < masks.size(); ++i) {
            if (subset & (1u << i)) combined |= masks[i];
        }
        if (std::find(unions.begin(), unions.end(), combined) == unions.end()) unions.push_back(combined);
    }
    return unions;
}

} // namespace

X11EventTapFactory::X11EventTapFactory(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher,
                                       InjectedKeyRegistry& injected, const async::Executor& clock)
    : display_(display),
      keymap_(keymap),
      watcher_(watcher),
      clock_(clock),
      injected_(injected.openStream(InjectedKeyRegistry::Coverage::someInjections)),
      masterKeyboard_(masterKeyboardOf(display.handle()))
{
    grabbedEvents_ = display_.addListener([this](XEvent& event) {
        if (event.type == GenericEvent && event.xcookie.extension == display_.inputExtensionOpcode()
            && event.xcookie.evtype == XI_KeyPress && event.xcookie.data) {
            handleGrabbedPress(event);
        }
    });
    watchedKeys_ = watcher_.addListener([this](const X11KeyboardWatcher::KeyEvent& key) { handleWatchedKey(key); });
}

X11EventTapFactory::~X11EventTapFactory()
{
    endWithholding();
}

std::unique_ptr<EventTap> X11EventTapFactory::createEventTap(const EventTapOptions& options, EventTapCallback callback)
{
    auto state = std::make_shared<TapState>();
    state->callback = std::move(callback);
    if (options.consumableKey && (options.eventMask & eventMaskBit(KeyboardEventType::keyDown))) {
        state->keycodes = x11Keycodes(options.consumableKey->keyCode);
        const auto modifiers = grabModifiers(options.consumableKey->modifierFlags);
        if (state->keycodes.empty() || !modifiers) return nullptr;
        state->modifiers = *modifiers;
        if (!grab(*state)) return nullptr;
    }
    taps_.push_back(state);
    return std::make_unique<Tap>(*this, std::move(state));
}

std::optional<std::vector<int>> X11EventTapFactory::grabModifiers(std::uint64_t flags)
{
    struct Kind {
        std::uint64_t flag;
        std::uint16_t left;
        std::uint16_t right;
    };
    static constexpr std::array<Kind, 4> kinds{{
        {ModifierFlag::shift, 56, 60},
        {ModifierFlag::control, 59, 62},
        {ModifierFlag::option, 58, 61},
        {ModifierFlag::command, 55, 54},
    }};
    if (flags & ModifierFlag::function) return std::nullopt;
    std::vector<int> combinations{0};
    for (const auto& kind : kinds) {
        if (!(flags & kind.flag)) continue;
        // The bits the left and the right key set; either key (or both) may be the one held.
        std::vector<int> masks;
        for (const auto code : {kind.left, kind.right}) {
            for (const unsigned keycode : x11Keycodes(code)) {
                const int mask = static_cast<int>(keymap_.modifierMask(keycode));
                if (mask != 0 && std::find(masks.begin(), masks.end(), mask) == masks.end()) masks.push_back(mask);
            }
        }
        if (masks.empty()) return std::nullopt;
        std::vector<int> extended;
        for (const int base : combinations) {
            for (const int held : nonEmptyUnions(masks)) extended.push_back(base | held);
        }
        combinations = std::move(extended);
    }
    // Locks in any state must not hide the shortcut.
    for (const unsigned lock : keymap_.lockModifierMasks()) {
        const std::size_t count = combinations.size();
        for (std::size_t i = 0; i < count; ++i) {
            const int locked = combinations[i] | static_cast<int>(lock);
            if (std::find(combinations.begin(), combinations.end(), locked) == combinations.end()) {
                combinations.push_back(locked);
            }
        }
    }
    return combinations;
}

bool X11EventTapFactory::grab(TapState& state)
{
    Display* display = display_.handle();
    KeyEventMask mask(masterKeyboard_);
    bool anyGrabbed = false;
    try {
        display_.checked("grabbing the shortcut key", [&] {
            for (const unsigned keycode : state.keycodes) {
                std::vector<XIGrabModifiers> modifiers;
                for (const int mods : state.modifiers) modifiers.push_back(XIGrabModifiers{mods, 0});
                const int failed = XIGrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), display_.rootWindow(),
                                                 XIGrabModeSync, XIGrabModeAsync, False, mask.get(),
                                                 static_cast<int>(modifiers.size()), modifiers.data());
                if (failed >= 0 && static_cast<std::size_t>(failed) < modifiers.size()) anyGrabbed = true;
            }
        });
    } catch (const std::system_error&) {
        anyGrabbed = false;
    }
    state.grabbed = anyGrabbed;
    return anyGrabbed;
}

void X11EventTapFactory::ungrab(TapState& state)
{
    if (!state.grabbed) return;
    Display* display = display_.handle();
    std::vector<XIGrabModifiers> modifiers;
    for (const int mods : state.modifiers) modifiers.push_back(XIGrabModifiers{mods, 0});
    for (const unsigned keycode : state.keycodes) {
        XIUngrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), display_.rootWindow(),
                        static_cast<int>(modifiers.size()), modifiers.data());
    }
    display_.flush();
    state.grabbed = false;
}

void X11EventTapFactory::forget(const TapState& state)
{
    std::erase_if(taps_, [&state](const std::shared_ptr<TapState>& tap) { return tap.get() == &state; });
}

void X11EventTapFactory::handleGrabbedPress(XEvent& event)
{
    const auto* press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
    const auto keycode = static_cast<unsigned>(press->detail);
    std::shared_ptr<TapState> tap;
    for (const auto& candidate : taps_) {
        const auto& keycodes = candidate->keycodes;
        if (candidate->enabled && std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end()) tap = candidate;
    }

    KeyboardEvent translated;
    translated.type = KeyboardEventType::keyDown;
    translated.keyCode = virtualKeyCode(keycode);
    translated.modifierFlags = watcher_.modifierFlags();
    translated.isRepeat = (press->flags & XIKeyRepeat) != 0;
    if (watcher_.isInjectingDevice(press->sourceid)) {
        translated.sourceUserData = injected_->claim(keycode, true, clock_.now()).value_or(0);
    }

    // A press that no tap wants any more (its tap went away after the grab took hold) goes on.
    // The callback may destroy its own tap: `tap` keeps the state, and everything below uses the
    // factory only.
    const bool passOn = !tap || tap->callback(translated).has_value();
    Display* display = display_.handle();
    if (passOn) {
        XIAllowEvents(display, press->deviceid, XIReplayDevice, press->time);
    } else {
        XIAllowEvents(display, press->deviceid, XIAsyncDevice, press->time);
        XIUngrabDevice(display, press->deviceid, press->time);
        withhold(keycode);
    }
    display_.flush();
}

void X11EventTapFactory::withhold(unsigned keycode)
{
    if (withheld_ == keycode) return;
    endWithholding();
    // The server goes on repeating the key while it is held, and once a modifier of the shortcut
    // is let go its repeats no longer match the grab: until its release, the key is grabbed with
    // any modifiers, so that every repeat comes to the tap instead of typing into the window.
    Display* display = display_.handle();
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    KeyEventMask mask(masterKeyboard_);
    XIGrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), display_.rootWindow(), XIGrabModeSync,
                  XIGrabModeAsync, False, mask.get(), 1, &any);
    withheld_ = keycode;
}

void X11EventTapFactory::endWithholding()
{
    if (!withheld_) return;
    const unsigned keycode = *withheld_;
    withheld_.reset();
    // Ungrabbing any modifiers drops every grab of the key, the taps' own among them: they grab
    // again.
    Display* display = display_.handle();
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    XIUngrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), display_.rootWindow(), 1, &any);
    for (const auto& tap : taps_) {
        const auto& keycodes = tap->keycodes;
        if (tap->grabbed && std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end()) {
            tap->grabbed = false;
            static_cast<void>(grab(*tap));
        }
    }
    display_.flush();
}

void X11EventTapFactory::handleWatchedKey(const X11KeyboardWatcher::KeyEvent& key)
{
    // The program's own injected keys come from a device of their own: typing the withheld key
    // (a space while the user holds Space) neither releases the user's key nor ends the press.
    if (!withheld_ || key.injected) return;
    const unsigned withheldKeycode = *withheld_;
    const bool isRelease = key.event.type == KeyboardEventType::keyUp && key.keycode == withheldKeycode;
    if (isRelease) endWithholding();
    if (!isRelease && key.event.type != KeyboardEventType::flagsChanged) return;
    // The release of the withheld key and the modifier changes while it is held: what the tap
    // decides about these no longer matters, as they have reached the focused window already.
    const auto taps = taps_;
    for (const auto& tap : taps) {
        const auto& keycodes = tap->keycodes;
        if (tap->enabled && !tap->removed
            && std::find(keycodes.begin(), keycodes.end(), withheldKeycode) != keycodes.end()) {
            (void)tap->callback(key.event);
        }
    }
}

} // namespace orvane::platform
