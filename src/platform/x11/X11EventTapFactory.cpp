#include "platform/x11/X11EventTapFactory.h"

#include "platform/ModifierFlag.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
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

// The watchdog's thread reads the raw presses on a connection of its own and answers on the main
// connection (Xlib locks it: the library makes every connection thread-safe) what the main thread
// leaves unanswered. What it shares with the main thread is behind `lock_`, except the claim of
// each press, which either side makes with one compare-and-swap.
class X11EventTapFactory::Watchdog {
public:
    Watchdog(X11Display& main, int masterKeyboard)
        : main_(main),
          own_(DisplayString(main.handle())),
          masterKeyboard_(masterKeyboard),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_RawKeyPress);
        // The master keyboard's raw events: each press once, whichever keyboard sent it.
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
        own_.checked("watching the shortcut keys", [&] { XISelectEvents(own_.handle(), own_.rootWindow(), &mask, 1); });
        rawPresses_ = own_.addListener([this](XEvent& event) {
            if (event.type == GenericEvent && event.xcookie.extension == own_.inputExtensionOpcode()
                && event.xcookie.evtype == XI_RawKeyPress && event.xcookie.data) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                arm(static_cast<unsigned>(raw->detail), raw->time);
            }
        });
        thread_ = std::thread([this] { run(); });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard lock(lock_);
            quit_ = true;
        }
        wakeUp();
        thread_.join();
        ::close(wake_);
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Main thread: claims the grabbed press at server time `time` (not a repeat) for itself;
    // false when the watchdog has answered it.
    [[nodiscard]] bool claimForMainThread(unsigned long time)
    {
        mainThreadOrdinal_ = time == mainThreadTime_ ? mainThreadOrdinal_ + 1 : 1;
        mainThreadTime_ = time;
        return claim(Press{time, mainThreadOrdinal_, {}});
    }

    // Main thread: the keys that a grab may freeze the keyboard at.
    void watch(std::vector<unsigned> keycodes)
    {
        const std::lock_guard lock(lock_);
        keycodes_ = std::move(keycodes);
    }

    // Main thread: it has answered a grabbed event.
    void answered()
    {
        const std::lock_guard lock(lock_);
        lastAnswer_ = Clock::now();
    }

    // Main thread: from now on `keycode` is withheld and its repeats grabbed, or (nullopt) no key is.
    void withholding(std::optional<unsigned> keycode)
    {
        {
            const std::lock_guard lock(lock_);
            withheld_ = keycode;
            withheldSince_ = Clock::now();
        }
        wakeUp();
    }

    // Main thread: the key whose grabs the watchdog has dropped since last asked.
    [[nodiscard]] std::optional<unsigned> takeDroppedGrabs()
    {
        const std::lock_guard lock(lock_);
        return std::exchange(droppedGrabs_, std::nullopt);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t claimedMark = std::uint64_t{1} << 48;

    // A press of a watched key, the `ordinal`th in its millisecond (typed keys often share one).
    struct Press {
        unsigned long time = 0;
        std::uint16_t ordinal = 0;
        Clock::time_point deadline;
    };

    // Claims `press`: false when it, or a later press, was claimed already. The claim holds the
    // server time of the last press claimed (server times only grow; they wrap after 49 days)
    // and its ordinal in that millisecond.
    [[nodiscard]] bool claim(const Press& press)
    {
        const auto stamp = static_cast<std::uint32_t>(press.time);
        const std::uint64_t claimed = claimedMark | (std::uint64_t{press.ordinal} << 32) | stamp;
        std::uint64_t last = lastClaimed_.load();
        do {
            if (last != 0) {
                const auto since = static_cast<std::int32_t>(stamp - static_cast<std::uint32_t>(last));
                if (since < 0 || (since == 0 && static_cast<std::uint16_t>(last >> 32) >= press.ordinal)) return false;
            }
        } while (!lastClaimed_.compare_exchange_weak(last, claimed));
        return true;
    }

    // How the server repeats a held key: never, or after `delay` every `interval`.
    struct Repeats {
        bool enabled = false;
        Clock::duration delay{};
        Clock::duration interval{};
    };

    void arm(unsigned keycode, unsigned long time)
    {
        const std::lock_guard lock(lock_);
        if (std::find(keycodes_.begin(), keycodes_.end(), keycode) == keycodes_.end()) return;
        rawOrdinal_ = time == rawTime_ ? rawOrdinal_ + 1 : 1;
        rawTime_ = time;
        pending_.push_back(Press{time, rawOrdinal_, Clock::now() + answerTimeLimit});
    }

    void wakeUp() const
    {
        const std::uint64_t one = 1;
        static_cast<void>(::write(wake_, &one, sizeof one));
    }

    void run()
    {
        std::optional<unsigned> timedKey;
        Repeats repeats;
        std::unique_lock lock(lock_);
        while (!quit_) {
            lock.unlock();
            own_.processPendingEvents();
            lock.lock();
            const auto now = Clock::now();
            while (!pending_.empty() && pending_.front().deadline <= now) {
                const Press press = pending_.front();
                pending_.pop_front();
                if (claim(press)) letGoOn(press.time);
            }
            if (withheld_ != timedKey) {
                timedKey = withheld_;
                if (timedKey) {
                    lock.unlock();
                    repeats = repeatsOf(*timedKey);
                    lock.lock();
                    continue;
                }
            }
            auto wait = Clock::duration::max();
            if (!pending_.empty()) wait = pending_.front().deadline - now;
            if (withheld_ && withheld_ == timedKey && repeats.enabled) {
                // The main thread answers every repeat at once; one it has not answered for a
                // repeat interval and the limit is frozen, and the next ones would be too.
                const auto due = std::max(lastAnswer_, withheldSince_ + repeats.delay) + repeats.interval + answerTimeLimit;
                if (due <= now) {
                    dropGrabs(*withheld_);
                    droppedGrabs_ = withheld_;
                    withheld_.reset();
                    timedKey.reset();
                    continue;
                }
                wait = std::min(wait, due - now);
            }
            lock.unlock();
            std::array<pollfd, 2> watched{{{own_.fileDescriptor(), POLLIN, 0}, {wake_, POLLIN, 0}}};
            const int timeout = wait == Clock::duration::max()
                                    ? -1
                                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
            static_cast<void>(::poll(watched.data(), watched.size(), timeout));
            std::uint64_t count = 0;
            static_cast<void>(::read(wake_, &count, sizeof count));
            lock.lock();
        }
    }

    [[nodiscard]] Repeats repeatsOf(unsigned keycode)
    {
        Display* display = own_.handle();
        XKeyboardState state{};
        XGetKeyboardControl(display, &state);
        unsigned delay = 0;
        unsigned interval = 0;
        Repeats repeats;
        repeats.enabled = state.global_auto_repeat == AutoRepeatModeOn && keycode < 256
                          && (static_cast<unsigned char>(state.auto_repeats[keycode / 8]) & (1u << (keycode % 8))) != 0
                          && XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
        repeats.delay = std::chrono::milliseconds(delay);
        repeats.interval = std::chrono::milliseconds(interval);
        return repeats;
    }

    // The press at `time` goes on to the focused window, as the main thread lets a press go on
    // that no tap wants.
    void letGoOn(unsigned long time)
    {
        Display* display = main_.handle();
        XIAllowEvents(display, masterKeyboard_, XIReplayDevice, time);
        XFlush(display);
    }

    // Ends the grab a repeat of `keycode` may have frozen the keyboard in (dropping the repeat,
    // as the tap that withheld the key would) and drops every grab of the key, so that no repeat
    // freezes it again. Neither request does anything when nothing is frozen.
    void dropGrabs(unsigned keycode)
    {
        Display* display = main_.handle();
        XIAllowEvents(display, masterKeyboard_, XIAsyncDevice, CurrentTime);
        XIUngrabDevice(display, masterKeyboard_, CurrentTime);
        XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
        XIUngrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), main_.rootWindow(), 1, &any);
        XFlush(display);
    }

    X11Display& main_;
    X11Display own_;
    const int masterKeyboard_;
    const int wake_;
    async::Subscription rawPresses_;
    std::atomic<std::uint64_t> lastClaimed_{0};
    // The watchdog thread's count of the raw presses in a millisecond, and the main thread's of
    // the grabbed ones.
    unsigned long rawTime_ = 0;
    std::uint16_t rawOrdinal_ = 0;
    unsigned long mainThreadTime_ = 0;
    std::uint16_t mainThreadOrdinal_ = 0;

    std::mutex lock_;
    bool quit_ = false;
    std::vector<unsigned> keycodes_;
    std::deque<Press> pending_;
    Clock::time_point lastAnswer_;
    std::optional<unsigned> withheld_;
    Clock::time_point withheldSince_;
    std::optional<unsigned> droppedGrabs_;
    std::thread thread_;
};

X11EventTapFactory::X11EventTapFactory(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher,
                                       InjectedKeyRegistry& injected, const async::Executor& clock)
    : display_(display),
      keymap_(keymap),
      watcher_(watcher),
      clock_(clock),
      injected_(injected.openStream(InjectedKeyRegistry::Coverage::someInjections)),
      masterKeyboard_(masterKeyboardOf(display.handle())),
      watchdog_(std::make_unique<Watchdog>(display, masterKeyboard_))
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
    updateWatchedKeys();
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
    updateWatchedKeys();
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
    updateWatchedKeys();
}

void X11EventTapFactory::forget(const TapState& state)
{
    std::erase_if(taps_, [&state](const std::shared_ptr<TapState>& tap) { return tap.get() == &state; });
    updateWatchedKeys();
}

void X11EventTapFactory::handleGrabbedPress(XEvent& event)
{
    const auto* press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
    catchUpWithWatchdog();
    Display* display = display_.handle();
    const bool isRepeat = (press->flags & XIKeyRepeat) != 0;
    // Repeats have no raw events: the watchdog does not answer them one by one.
    if (!isRepeat && !watchdog_->claimForMainThread(press->time)) {
        // The watchdog has let the press go on: the keyboard is thawed, and the taps are off. A
        // press it has not seen (a second one in the same millisecond) goes on here.
        XIAllowEvents(display, press->deviceid, XIReplayDevice, press->time);
        display_.flush();
        switchOffAfterTimeout();
        return;
    }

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
    translated.isRepeat = isRepeat;
    if (watcher_.isInjectingDevice(press->sourceid)) {
        translated.sourceUserData = injected_->claim(keycode, true, clock_.now()).value_or(0);
    }

    // A press that no tap wants any more (its tap went away after the grab took hold) goes on.
    // The callback may destroy its own tap: `tap` keeps the state, and everything below uses the
    // factory only.
    const bool passOn = !tap || tap->callback(translated).has_value();
    if (passOn) {
        XIAllowEvents(display, press->deviceid, XIReplayDevice, press->time);
    } else {
        XIAllowEvents(display, press->deviceid, XIAsyncDevice, press->time);
        XIUngrabDevice(display, press->deviceid, press->time);
        withhold(keycode);
    }
    display_.flush();
    watchdog_->answered();
}

void X11EventTapFactory::withhold(unsigned keycode)
{
    if (withheld_ == keycode && repeatsGrabbed_) return;
    if (withheld_ != keycode) endWithholding();
    // The server goes on repeating the key while it is held, and once a modifier of the shortcut
    // is let go its repeats no longer match the grab: until its release, the key is grabbed with
    // any modifiers, so that every repeat comes to the tap instead of typing into the window.
    Display* display = display_.handle();
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    KeyEventMask mask(masterKeyboard_);
    XIGrabKeycode(display, masterKeyboard_, static_cast<int>(keycode), display_.rootWindow(), XIGrabModeSync,
                  XIGrabModeAsync, False, mask.get(), 1, &any);
    withheld_ = keycode;
    repeatsGrabbed_ = true;
    updateWatchedKeys();
    watchdog_->withholding(keycode);
}

void X11EventTapFactory::endWithholding()
{
    if (!withheld_) return;
    const unsigned keycode = *withheld_;
    withheld_.reset();
    repeatsGrabbed_ = false;
    watchdog_->withholding(std::nullopt);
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
    updateWatchedKeys();
    display_.flush();
}

void X11EventTapFactory::catchUpWithWatchdog()
{
    const auto dropped = watchdog_->takeDroppedGrabs();
    if (!dropped) return;
    // The withheld key stays withheld until its release, which the raw events bring.
    if (withheld_ == *dropped) repeatsGrabbed_ = false;
    for (const auto& tap : taps_) {
        const auto& keycodes = tap->keycodes;
        if (std::find(keycodes.begin(), keycodes.end(), *dropped) != keycodes.end()) tap->grabbed = false;
    }
    updateWatchedKeys();
    switchOffAfterTimeout();
}

void X11EventTapFactory::switchOffAfterTimeout()
{
    const auto taps = taps_;
    for (const auto& tap : taps) {
        if (!tap->enabled || tap->removed) continue;
        tap->enabled = false;
        KeyboardEvent off;
        off.type = KeyboardEventType::tapDisabledByTimeout;
        static_cast<void>(tap->callback(off));
    }
}

void X11EventTapFactory::updateWatchedKeys()
{
    std::vector<unsigned> keycodes;
    for (const auto& tap : taps_) {
        if (tap->grabbed) keycodes.insert(keycodes.end(), tap->keycodes.begin(), tap->keycodes.end());
    }
    if (withheld_ && repeatsGrabbed_) keycodes.push_back(*withheld_);
    watchdog_->watch(std::move(keycodes));
}

void X11EventTapFactory::handleWatchedKey(const X11KeyboardWatcher::KeyEvent& key)
{
    // The program's own injected keys come from a device of their own: typing the withheld key
    // (a space while the user holds Space) neither releases the user's key nor ends the press.
    catchUpWithWatchdog();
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
