/*
 * Turns raw keyboard events into one press and one release of the stored shortcut. `start` copies
 * the old state under `stateLock_` and calls the old release handler if a held shortcut is being
 * replaced. It then drops the old monitors and tap, stores the new shortcut and handlers, and
 * installs fresh monitors and a tap. `handleTapEvent` decides which events to withhold, while
 * `handleMonitorEvent` only observes. Both feed `setPressed`, which flips `isPressed_` and calls
 * the matching handler outside the lock only when the value changes. Each path copies the shortcut
 * under the lock and works on the copy, so a handler may call `start` or `stop`.
 */
#include "hotkey/GlobalHotkeyMonitor.h"

#include <utility>

namespace orvane::hotkey {

namespace {

using platform::KeyboardEvent;
using platform::KeyboardEventType;

// One global and one local monitor are installed per type, each with a mask of a single bit.
constexpr KeyboardEventType monitoredTypes[] = {
    KeyboardEventType::keyDown,
    KeyboardEventType::keyUp,
    KeyboardEventType::flagsChanged,
};

// The tap gets one mask covering all three types at once.
constexpr std::uint64_t tapEventMask = platform::eventMaskBit(KeyboardEventType::keyDown)
                                     | platform::eventMaskBit(KeyboardEventType::keyUp)
                                     | platform::eventMaskBit(KeyboardEventType::flagsChanged);
// Pins the combined mask to a fixed value, so a change to eventMaskBit or to the type values fails
// to compile instead of silently changing what the tap receives.
static_assert(tapEventMask == 0x1C00);

// Synthesized events are recognised by sourceUserData alone.
bool isMarked(const KeyboardEvent& event) { return event.sourceUserData == platform::ownEventMarker; }

} // namespace

// Passkey is private, so outside code gets a monitor only through create, which puts it in a
// shared_ptr; installMonitors needs that, since weak_from_this on an object not owned by a
// shared_ptr is empty and no monitor callback would ever reach it.
std::shared_ptr<GlobalHotkeyMonitor> GlobalHotkeyMonitor::create(platform::EventTapFactory& eventTaps,
                                                                 platform::EventMonitorFactory& eventMonitors,
                                                                 const platform::ApplicationState& application)
{
    return std::make_shared<GlobalHotkeyMonitor>(Passkey{}, eventTaps, eventMonitors, application);
}

GlobalHotkeyMonitor::GlobalHotkeyMonitor(Passkey, platform::EventTapFactory& eventTaps,
                                         platform::EventMonitorFactory& eventMonitors,
                                         const platform::ApplicationState& application)
    : eventTaps_(eventTaps), eventMonitors_(eventMonitors), application_(application)
{
}

// stop removes the tap while the members still exist, which is what lets the tap callback capture
// this directly.
GlobalHotkeyMonitor::~GlobalHotkeyMonitor() { stop(); }

void GlobalHotkeyMonitor::start(const InputShortcut& shortcut, bool consumeWhileAppIsActive, Handler pressHandler,
                                Handler releaseHandler)
{
    // The old state is copied out so that the old release handler can run with the lock released.
    std::optional<InputShortcut> oldShortcut;
    bool wasPressed = false;
    bool wasConsuming = false;
    Handler oldReleaseHandler;
    {
        const std::lock_guard lock(stateLock_);
        oldShortcut = shortcut_;
        wasPressed = isPressed_;
        wasConsuming = isConsumingShortcutKey_;
        oldReleaseHandler = releaseHandler_;
    }
    // Having no previous shortcut counts as a change, so the first start never inherits a press.
    const bool shortcutChanges = !oldShortcut || *oldShortcut != shortcut;
    // A dictation held with the old shortcut ends when the shortcut is replaced.
    if (wasPressed && oldReleaseHandler && shortcutChanges) oldReleaseHandler();

    // The old monitors and tap are dropped before the new state is stored and new ones installed,
    // so start replaces them rather than adding to them.
    monitors_.clear();
    eventTap_.reset();

    {
        const std::lock_guard lock(stateLock_);
        shortcut_ = shortcut;
        pressHandler_ = std::move(pressHandler);
        releaseHandler_ = std::move(releaseHandler);
        consumeWhileAppIsActive_ = consumeWhileAppIsActive;
        // Re-applying the shortcut that is held keeps the press and the withheld key alive.
        isPressed_ = shortcutChanges ? false : wasPressed;
        isConsumingShortcutKey_ = shortcutChanges ? false : wasConsuming;
    }

    installMonitors();
    installEventTap(shortcut);
}

void GlobalHotkeyMonitor::installMonitors()
{
    const std::weak_ptr<GlobalHotkeyMonitor> weakSelf = weak_from_this();
    for (const auto type : monitoredTypes) {
        const auto mask = platform::eventMaskBit(type);
        auto global = eventMonitors_.addGlobalMonitor(mask, [weakSelf](const KeyboardEvent& event) {
            if (const auto self = weakSelf.lock()) self->handleMonitorEvent(event);
        });
        if (global) monitors_.push_back(std::move(global));
        auto local = eventMonitors_.addLocalMonitor(mask, [weakSelf](const KeyboardEvent& event) {
            if (const auto self = weakSelf.lock()) self->handleMonitorEvent(event);
            // The local monitor hands every event back unchanged, so it never swallows keys inside
            // this application; withholding is left to the tap.
            return std::optional<KeyboardEvent>(event);
        });
        if (local) monitors_.push_back(std::move(local));
    }
}

void GlobalHotkeyMonitor::installEventTap(const InputShortcut& shortcut)
{
    platform::EventTapOptions options;
    options.eventMask = tapEventMask;
    // Only an ordinary shortcut names a key the tap may consume; its modifiers are reduced to the
    // relevant mask, the same reduction handleTapEvent applies to events.
    if (!shortcut.isModifierOnly) {
        options.consumableKey = platform::KeyCombination{
            shortcut.keyCode, shortcut.modifiersRawValue & InputShortcut::relevantModifierMask};
    }
    // The tap is removed before this object goes away (stop in the destructor), so the callback
    // may refer to it directly; it runs for every keystroke and stays cheap.
    auto tap = eventTaps_.createEventTap(options, [this](const KeyboardEvent& event) { return handleTapEvent(event); });
    // Without a tap (no permission to watch the keyboard) the monitors still report presses;
    // they just cannot keep the key from the focused application.
    if (!tap) return;
    // Stored before enabling, so handleTapEvent finds eventTap_ set when it has to turn the tap
    // back on.
    eventTap_ = std::move(tap);
    eventTap_->setEnabled(true);
}

// With shortcut_ reset, both event handlers return before reaching setPressed, so events that
// still arrive change nothing.
void GlobalHotkeyMonitor::stop()
{
    monitors_.clear();
    eventTap_.reset();
    const std::lock_guard lock(stateLock_);
    isConsumingShortcutKey_ = false;
    shortcut_.reset();
    isPressed_ = false;
    pressHandler_ = nullptr;
    releaseHandler_ = nullptr;
    consumeWhileAppIsActive_ = false;
}

std::optional<KeyboardEvent> GlobalHotkeyMonitor::handleTapEvent(const KeyboardEvent& event)
{
    // These two types report that the tap was turned off; it is turned back on and the notice
    // passed on unchanged.
    if (event.type == KeyboardEventType::tapDisabledByTimeout || event.type == KeyboardEventType::tapDisabledByUserInput) {
        if (eventTap_) eventTap_->setEnabled(true);
        return event;
    }

    const bool applicationIsActive = application_.isActive();
    std::optional<InputShortcut> shortcut;
    bool mayConsume = false;
    bool wasConsuming = false;
    {
        const std::lock_guard lock(stateLock_);
        shortcut = shortcut_;
        // While this application is active, keys are withheld only when consumeWhileAppIsActive
        // was given to start.
        mayConsume = !applicationIsActive || consumeWhileAppIsActive_;
        wasConsuming = isConsumingShortcutKey_;
    }
    const bool marked = isMarked(event);

    // The key-up of a withheld key ends the withholding even when it is marked: a synthesized
    // release of the key the user holds must not leave the shortcut pressed forever.
    if (event.type == KeyboardEventType::keyUp && shortcut && event.keyCode == shortcut->keyCode && wasConsuming) {
        {
            const std::lock_guard lock(stateLock_);
            isConsumingShortcutKey_ = false;
        }
        setPressed(false);
        if (mayConsume && !marked) return std::nullopt;
        return event;
    }

    // Modifier-only shortcuts are left to the monitors; the tap withholds nothing for them.
    if (!shortcut || shortcut->isModifierOnly || marked || !mayConsume) return event;

    // Both sides are masked, so Caps Lock and other bits never block a match: Alt+Space with Caps
    // Lock on still gives active == required.
    const std::uint64_t active = event.modifierFlags & InputShortcut::relevantModifierMask;
    const std::uint64_t required = shortcut->modifiersRawValue & InputShortcut::relevantModifierMask;

    switch (event.type) {
    case KeyboardEventType::keyDown: {
        if (event.keyCode != shortcut->keyCode) return event;
        bool consuming = false;
        {
            const std::lock_guard lock(stateLock_);
            // Set only on an exact modifier match and never cleared in this case; only the key-up
            // branch above, start or stop clear it.
            if (active == required) isConsumingShortcutKey_ = true;
            consuming = isConsumingShortcutKey_;
        }
        if (active == required) {
            // Auto-repeats land here too; setPressed reports only the first.
            setPressed(true);
            return std::nullopt;
        }
        // The key stays withheld after a required modifier was let go: its auto-repeats follow.
        if (consuming) return std::nullopt;
        return event;
    }
    case KeyboardEventType::flagsChanged:
        // Letting go of any required modifier while pressed is a release: for Ctrl+Alt+Space,
        // lifting Ctrl leaves the Ctrl bit missing from active & required.
        if (required != 0 && isPressed() && (active & required) != required) setPressed(false);
        // Modifier changes always go on: applications must see modifiers come up.
        return event;
    default:
        return event;
    }
}

void GlobalHotkeyMonitor::handleMonitorEvent(const KeyboardEvent& event)
{
    // Marked events are dropped first, so synthesized keystrokes never press or release the
    // shortcut.
    if (isMarked(event)) return;
    std::optional<InputShortcut> shortcut;
    {
        const std::lock_guard lock(stateLock_);
        shortcut = shortcut_;
    }
    if (!shortcut) return;

    if (shortcut->isModifierOnly) {
        // A modifier-only shortcut is tracked only through flags-changed events of its own key;
        // isModifierKeyDown reads whether its flag is now set, so the same event type reports both
        // press and release.
        if (event.type == KeyboardEventType::flagsChanged && event.keyCode == shortcut->keyCode) {
            setPressed(shortcut->isModifierKeyDown(event));
        }
        return;
    }

    // The monitors also see events the tap passed on, so a press may arrive from both paths;
    // setPressed ignores a value that is already set, so the handler runs once.
    switch (event.type) {
    case KeyboardEventType::flagsChanged: {
        const std::uint64_t required = shortcut->modifiersRawValue & InputShortcut::relevantModifierMask;
        if (required != 0 && isPressed() && (event.modifierFlags & required) != required) setPressed(false);
        break;
    }
    case KeyboardEventType::keyUp:
        // The key's key-up releases whatever modifiers are held at that moment.
        if (event.keyCode == shortcut->keyCode) setPressed(false);
        break;
    case KeyboardEventType::keyDown:
        // Repeats are skipped, and matchesKeyDown needs exactly the required modifiers, so holding
        // an extra one prevents the press.
        if (!event.isRepeat && shortcut->matchesKeyDown(event)) setPressed(true);
        break;
    default:
        break;
    }
}

bool GlobalHotkeyMonitor::isPressed() const
{
    const std::lock_guard lock(stateLock_);
    return isPressed_;
}

void GlobalHotkeyMonitor::setPressed(bool value)
{
    bool wasPressed = false;
    Handler handler;
    {
        const std::lock_guard lock(stateLock_);
        // Reads the old value and stores the new one in a single locked step.
        wasPressed = std::exchange(isPressed_, value);
        // The handler is copied so it can run after the lock is released; a start or stop inside
        // it then replaces only the stored handler.
        handler = value ? pressHandler_ : releaseHandler_;
    }
    // Called only on an actual change, so auto-repeats or the same press seen twice produce one
    // call.
    if (wasPressed != value && handler) handler();
}

} // namespace orvane::hotkey
