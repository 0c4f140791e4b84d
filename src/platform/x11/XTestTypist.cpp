#include "platform/x11/XTestTypist.h"

#include "platform/KeyboardEventPoster.h"
#include "platform/x11/InjectedKeyRegistry.h"
#include "platform/x11/Keysyms.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11KeyboardWatcher.h"
#include "platform/x11/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

// Characters per batch: one keymap change and one round trip each, short enough that the main
// thread turns to its other events in between.
constexpr std::size_t maximumBatch = 64;

// How far ahead in the queued text to look when choosing which borrowed key to give up.
constexpr std::size_t lookahead = 1000;

// Pings carry the batch number with this bit set, apart from the small numbers window managers
// use for their own pings (whose answers the typist also sees).
constexpr unsigned long pingMark = 0x80000000UL;

} // namespace

XTestTypist::XTestTypist(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher,
                         InjectedKeyRegistry& injected, async::Executor& mainExecutor, XTestTypingTiming timing)
    : display_(display),
      keymap_(keymap),
      watcher_(watcher),
      injected_(injected),
      executor_(mainExecutor),
      timing_(timing),
      self_(std::make_shared<XTestTypist*>(this))
{
    Display* connection = display_.handle();
    protocolsAtom_ = XInternAtom(connection, "WM_PROTOCOLS", False);
    pingAtom_ = XInternAtom(connection, "_NET_WM_PING", False);
    // Windows answer pings by sending them to the root window, for whoever watches its children
    // (GTK, window managers) or the root window itself (Qt). The mask is this connection's own:
    // what else it selects on the root window stays selected.
    XWindowAttributes root{};
    XGetWindowAttributes(connection, display_.rootWindow(), &root);
    XSelectInput(connection, display_.rootWindow(), root.your_event_mask | StructureNotifyMask | SubstructureNotifyMask);
    pongs_ = display_.addListener([this](XEvent& event) { handlePong(event); });
    modifierRelease_ = watcher_.observeTypingModifierHeld([this](bool held) {
        if (!held && !queue_.empty()) schedulePump();
    });
}

XTestTypist::~XTestTypist()
{
    try {
        restoreKeymap();
    } catch (const std::system_error&) {
        // The connection is going away with the program; nothing is left to tell.
    }
}

XTestTypist::Ticket XTestTypist::type(std::u32string_view text, Completion done, std::int64_t userData,
                                      std::optional<Target> target)
{
    Item item;
    item.text = text;
    item.keysyms = keysymsForText(text);
    item.target = target;
    item.userData = userData;
    item.done = std::move(done);
    return enqueue(std::move(item));
}

XTestTypist::Ticket XTestTypist::pressKeys(std::vector<unsigned> keycodes, bool isDown, std::int64_t userData,
                                           Completion done)
{
    Item item;
    item.keycodes = std::move(keycodes);
    item.isText = false;
    item.isDown = isDown;
    item.userData = userData;
    item.done = std::move(done);
    return enqueue(std::move(item));
}

XTestTypist::Ticket XTestTypist::paste(ChoosePaste choose, Completion done, std::int64_t userData)
{
    Item item;
    item.isText = false;
    item.choosePaste = std::move(choose);
    item.userData = userData;
    item.done = std::move(done);
    return enqueue(std::move(item));
}

XTestTypist::Ticket XTestTypist::enqueue(Item item)
{
    item.ticket = ++lastTicket_;
    queue_.push_back(std::move(item));
    schedulePump();
    return lastTicket_;
}

void XTestTypist::withdraw(Ticket ticket)
{
    std::erase_if(queue_, [ticket](const Item& item) { return item.ticket == ticket; });
    if (queue_.empty()) {
        checkSettled();
        checkHandled();
    }
}

void XTestTypist::whenSettled(std::function<void()> settled)
{
    settledCallbacks_.push_back(std::move(settled));
    checkSettled();
}

void XTestTypist::whenHandled(std::function<void()> handled)
{
    handledCallbacks_.push_back(std::move(handled));
    checkHandled();
}

void XTestTypist::schedulePump(async::Duration delay)
{
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    executor_.postDelayed(delay, [weak = std::weak_ptr<XTestTypist*>(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        (*self)->pumpScheduled_ = false;
        (*self)->pump();
    });
}

void XTestTypist::finish(Completion done, std::error_code error, std::size_t typedCharacters)
{
    if (!done) return;
    executor_.post([done = std::move(done), error, typedCharacters] { done(error, typedCharacters); });
}

void XTestTypist::finishFront(std::error_code error)
{
    Item item = std::move(queue_.front());
    queue_.pop_front();
    finish(std::move(item.done), error, item.isText ? charactersTypedBy(item.text, item.next) : 0);
}

void XTestTypist::choosePaste(Item& item)
{
    std::optional<std::string> focusedClass;
    if (const auto window = activeWindow(display_)) focusedClass = windowClass(display_, *window);
    auto choice = std::exchange(item.choosePaste, {})(focusedClass);
    if (auto* keys = std::get_if<std::vector<unsigned>>(&choice)) {
        item.keycodes = std::move(*keys);
        item.isTap = true;
        return;
    }
    item.text = std::move(std::get<std::u32string>(choice));
    item.keysyms = keysymsForText(item.text);
    item.isText = true;
}

bool XTestTypist::frontTargetHasFocus()
{
    const auto& target = queue_.front().target;
    if (!target) return true;
    const auto active = activeWindow(display_);
    return active == target->window && windowProcess(display_, *active) == target->process;
}

void XTestTypist::pump()
{
    if (queue_.empty()) return;
    // The key events, keymap changes and ping answers of earlier batches have come back by now:
    // the watcher, the keymap and the batches must have seen them before this batch is planned.
    display_.processPendingEvents();
    Item& first = queue_.front();
    const bool isRelease = !first.isText && !first.isDown && !first.choosePaste;
    if (!isRelease && watcher_.isTypingModifierHeld()) {
        watcher_.resynchronize();
        // Typed now, the characters would arrive altered; the release wakes the typist.
        if (watcher_.isTypingModifierHeld()) return;
    }
    std::optional<async::TimePoint> retry;
    try {
        if (first.choosePaste) choosePaste(first);
        if (!first.isText) {
            sendKeys(first);
            finishFront({});
        } else if (frontTargetHasFocus()) {
            retry = typeBatch();
        } else {
            finishFront(KeyboardEventError::targetChanged);
        }
    } catch (const std::system_error& error) {
        finishFront(error.code());
        if (!queue_.empty()) schedulePump();
        return;
    }
    while (!queue_.empty() && queue_.front().isText && queue_.front().next == queue_.front().keysyms.size())
        finishFront({});
    scheduleRestore();
    if (queue_.empty()) {
        checkSettled();
        checkHandled();
        return;
    }
    // Waiting for a borrowed key: a ping's answer may free one earlier and wakes the typist then.
    schedulePump(retry ? std::max(*retry - executor_.now(), async::Duration::zero()) : async::Duration::zero());
}

async::TimePoint XTestTypist::reusableFrom(const SlotUse& use) const
{
    // The batch being planned has not even been sent.
    if (use.batch > lastBatch_) return async::TimePoint::max();
    // Batches are forgotten once answered for or long gone.
    const auto batch = batches_.find(use.batch);
    if (batch == batches_.end() || batch->second.answered) return use.time;
    return use.time + (batch->second.pingedWindow ? timing_.unansweredPing : timing_.slotReuse);
}

void XTestTypist::preparePool()
{
    const auto levelThree = keymap_.levelThree();
    if (pool_ && levelThree != levelThree_) {
        // Another layout: the keys were written with the old one's types. Empty them and start
        // over with the new one.
        restoreKeymap();
        pool_.reset();
    }
    if (!pool_) {
        if (spareKeys_.empty()) {
            spareKeys_ = keymap_.spareKeycodes();
            keymap_.reserve(spareKeys_);
        }
        levelThree_ = levelThree;
        pool_.emplace(spareKeys_, levelThree_ ? 4u : 2u, [this](const SlotUse& use) { return reusableFrom(use); });
        verifiedGeneration_ = keymap_.generation();
    }
    verifyBorrowedKeys();
}

std::optional<async::TimePoint> XTestTypist::typeBatch()
{
    Display* display = display_.handle();
    preparePool();

    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        throw std::system_error(X11Error::requestFailed, "reading the keyboard state");
    }
    const unsigned group = state.group;
    const auto now = executor_.now();
    forgetOldBatches(now);
    const SlotUse use{now, lastBatch_ + 1};

    // A batch runs on through the queued texts (the chunks of one insertion) that carry the same
    // user data, so that their keys share one keymap change.
    std::vector<Stroke> strokes;
    std::vector<unsigned> remapped;
    std::optional<async::TimePoint> retry;
    std::vector<std::size_t> reached;
    const std::int64_t userData = queue_.front().userData;
    const std::optional<unsigned long> targetWindow =
        queue_.front().target ? std::optional(queue_.front().target->window) : std::nullopt;
    for (std::size_t i = 0; i < queue_.size() && !retry && strokes.size() < maximumBatch; ++i) {
        const Item& item = queue_[i];
        // Text for another target is checked before a batch of its own.
        const bool sameTarget = (item.target ? std::optional(item.target->window) : std::nullopt) == targetWindow;
        if (!item.isText || item.userData != userData || !sameTarget) break;
        std::size_t next = item.next;
        while (next < item.keysyms.size() && strokes.size() < maximumBatch) {
            const std::uint32_t keysym = item.keysyms[next];
            // Where the queued text needs a character again, for keeping the places of the ones
            // it needs soon.
            const auto nextNeed = [this, i, next](std::uint32_t wanted) -> std::optional<std::size_t> {
                std::size_t distance = 0;
                std::size_t from = next + 1;
                for (std::size_t j = i; j < queue_.size() && distance < lookahead; ++j, from = 0) {
                    const auto& keysyms = queue_[j].keysyms;
                    for (std::size_t k = std::min(from, keysyms.size()); k < keysyms.size() && distance < lookahead; ++k, ++distance) {
                        if (keysyms[k] == wanted) return distance;
                    }
                }
                return std::nullopt;
            };
            if (const auto stroke = keymap_.strokeFor(keysym, group)) {
                strokes.push_back(Stroke{stroke->keycode, stroke->shift, false});
                ++next;
                continue;
            }
            const bool alreadyThere = pool_->find(keysym).has_value();
            const auto slot = pool_->take(keysym, use, nextNeed);
            if (!slot) {
                retry = pool_->nextReuse();
                if (!retry) throw std::system_error(X11Error::requestFailed, "no spare key to type a character with");
                break;
            }
            if (!alreadyThere && std::find(remapped.begin(), remapped.end(), slot->keycode) == remapped.end()) {
                remapped.push_back(slot->keycode);
            }
            strokes.push_back(Stroke{slot->keycode, (slot->level & 1) != 0, (slot->level & 2) != 0});
            ++next;
        }
        reached.push_back(next);
        if (next < item.keysyms.size()) break;
    }
    if (strokes.empty()) {
        for (std::size_t i = 0; i < reached.size(); ++i) queue_[i].next = reached[i];
        return retry;
    }

    unsigned shiftKeycode = 0;
    if (std::any_of(strokes.begin(), strokes.end(), [](const Stroke& s) { return s.shift; })) {
        const auto shift = keymap_.strokeFor(XK_Shift_L, group);
        if (!shift) throw std::system_error(X11Error::requestFailed, "the keyboard has no Shift key");
        shiftKeycode = shift->keycode;
    }
    const auto pinged = pingableFocusedWindow();
    sendBatch(strokes, remapped, (state.locked_mods & LockMask) != 0, shiftKeycode, userData);
    lastBatch_ = use.batch;
    lastTyped_ = now;
    batches_[use.batch] = Batch{now, pinged, false};
    if (pinged) ping(*pinged, use.batch);
    for (std::size_t i = 0; i < reached.size(); ++i) queue_[i].next = reached[i];
    return retry;
}

void XTestTypist::sendBatch(const std::vector<Stroke>& strokes, const std::vector<unsigned>& remapped,
                            bool unlockCaps, unsigned shiftKeycode, std::int64_t userData)
{
    Display* display = display_.handle();
    const auto now = executor_.now();
    const auto key = [&](unsigned keycode, bool press) {
        injected_.recordInjection(keycode, press, now, userData);
        XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
    };
    display_.checked("typing", [&] {
        writeKeys(remapped);
        if (unlockCaps) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        for (const auto& stroke : strokes) {
            if (stroke.levelThree) key(levelThree_->keycode, true);
            if (stroke.shift) key(shiftKeycode, true);
            key(stroke.keycode, true);
            key(stroke.keycode, false);
            if (stroke.shift) key(shiftKeycode, false);
            if (stroke.levelThree) key(levelThree_->keycode, false);
        }
        if (unlockCaps) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    });
}

void XTestTypist::sendKeys(const Item& item)
{
    Display* display = display_.handle();
    const auto now = executor_.now();
    display_.checked(item.isDown ? "pressing keys" : "releasing keys", [&] {
        const auto send = [&](unsigned keycode, bool press) {
            injected_.recordInjection(keycode, press, now, item.userData);
            XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
        };
        if (item.isDown || item.isTap) {
            for (const unsigned keycode : item.keycodes) send(keycode, true);
        }
        if (!item.isDown || item.isTap) {
            for (auto keycode = item.keycodes.rbegin(); keycode != item.keycodes.rend(); ++keycode)
                send(*keycode, false);
        }
    });
}

void XTestTypist::writeKeys(const std::vector<unsigned>& keycodes)
{
    if (keycodes.empty()) return;
    // One change for the whole span of keys, so that every client reads the keymap once per
    // batch: XKEYBOARD takes each key's full description (types, groups), so the keys in between
    // are written back exactly as they are, which the core keymap request could not do.
    Display* display = display_.handle();
    const std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb(
        XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd),
        [](XkbDescPtr desc) { XkbFreeKeyboard(desc, 0, True); });
    if (!xkb) throw std::system_error(X11Error::requestFailed, "reading the keyboard mapping");
    for (const unsigned keycode : keycodes) {
        const auto keysyms = pool_->keysyms(keycode);
        const auto key = static_cast<KeyCode>(keycode);
        if (std::all_of(keysyms.begin(), keysyms.end(), [](std::uint32_t keysym) { return keysym == 0; })) {
            // Empty again, as the key was: no group at all.
            XkbChangeTypesOfKey(xkb.get(), key, 0, XkbGroup1Mask, nullptr, nullptr);
            continue;
        }
        int types[XkbNumKbdGroups] = {levelThree_ ? levelThree_->fourLevelType : XkbTwoLevelIndex};
        XkbChangeTypesOfKey(xkb.get(), key, 1, XkbGroup1Mask, types, nullptr);
        KeySym* written = XkbResizeKeySyms(xkb.get(), key, static_cast<int>(keysyms.size()));
        if (!written) throw std::system_error(X11Error::requestFailed, "writing the keyboard mapping");
        std::copy(keysyms.begin(), keysyms.end(), written);
    }
    const auto [first, last] = std::minmax_element(keycodes.begin(), keycodes.end());
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(*first);
    changes.num_key_syms = static_cast<unsigned char>(*last - *first + 1);
    XkbChangeMap(display, xkb.get(), &changes);
}

void XTestTypist::verifyBorrowedKeys()
{
    if (keymap_.generation() == verifiedGeneration_) return;
    verifiedGeneration_ = keymap_.generation();
    // A key that no longer holds what the typist wrote has been taken over by another program
    // (or a new layout): it is not the typist's to use or to empty any more.
    for (const unsigned keycode : pool_->occupiedKeycodes()) {
        const auto written = pool_->keysyms(keycode);
        const auto found = keymap_.keysyms(keycode);
        if (found[0] != written[0] || found[1] != written[1]) pool_->remove(keycode);
    }
}

std::optional<unsigned long> XTestTypist::pingableFocusedWindow()
{
    Display* display = display_.handle();
    std::optional<unsigned long> found;
    try {
        display_.checked("finding the focused window", [&] {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == None || focus == PointerRoot) return;
            if (pingTarget_ && pingTarget_->first == focus) {
                found = pingTarget_->second;
                return;
            }
            // The focus may be a window inside the client's top-level one: the client answers for
            // the window whose protocols name the ping.
            for (Window window = focus; window != None && window != display_.rootWindow();) {
                Atom* protocols = nullptr;
                int count = 0;
                if (XGetWMProtocols(display, window, &protocols, &count)) {
                    const bool pings = std::find(protocols, protocols + count, pingAtom_) != protocols + count;
                    XFree(protocols);
                    if (pings) {
                        found = window;
                        break;
                    }
                }
                Window root = None;
                Window parent = None;
                Window* children = nullptr;
                unsigned int childCount = 0;
                if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) break;
                if (children) XFree(children);
                window = parent;
            }
            pingTarget_.emplace(focus, found);
        });
    } catch (const std::system_error&) {
        // The focused window went away meanwhile: it cannot be asked.
        pingTarget_.reset();
        return std::nullopt;
    }
    return found;
}

void XTestTypist::ping(unsigned long window, std::uint64_t batch)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocolsAtom_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(pingAtom_);
    event.xclient.data.l[1] = static_cast<long>(pingMark | (batch & ~pingMark));
    event.xclient.data.l[2] = static_cast<long>(window);
    // Sent after the batch's key events, it reaches the window behind them.
    XSendEvent(display_.handle(), window, False, NoEventMask, &event);
    display_.flush();
}

void XTestTypist::handlePong(XEvent& event)
{
    if (event.type != ClientMessage || event.xclient.window != display_.rootWindow()
        || event.xclient.message_type != protocolsAtom_ || static_cast<unsigned long>(event.xclient.data.l[0]) != pingAtom_) {
        return;
    }
    // The values travel as 32 bits; Xlib hands them out sign-extended to long.
    const auto id = static_cast<std::uint32_t>(event.xclient.data.l[1]);
    if (!(id & pingMark)) return;
    const unsigned long window = static_cast<std::uint32_t>(event.xclient.data.l[2]);
    const std::uint64_t answered = id & ~pingMark;
    // A window handles its events in order: the answer covers every earlier batch it got.
    bool freed = false;
    for (auto& [number, batch] : batches_) {
        if ((number & ~pingMark) > answered) break;
        if (batch.pingedWindow == window && !batch.answered) {
            batch.answered = true;
            freed = true;
        }
    }
    if (!freed) return;
    if (!queue_.empty()) {
        pumpScheduled_ = false;
        schedulePump();
    }
    checkSettled();
    checkHandled();
}

void XTestTypist::forgetOldBatches(async::TimePoint now)
{
    const auto longest = std::max(timing_.slotReuse, timing_.unansweredPing);
    std::erase_if(batches_, [&](const auto& entry) { return entry.second.sent + longest < now; });
}

void XTestTypist::checkSettled()
{
    if (settledCallbacks_.empty() || !queue_.empty()) return;
    const auto reusable = pool_ ? pool_->allReusable() : std::nullopt;
    const auto now = executor_.now();
    if (!reusable || *reusable <= now) {
        for (auto& settled : std::exchange(settledCallbacks_, {})) executor_.post(std::move(settled));
        return;
    }
    if (settledCheckScheduled_) return;
    settledCheckScheduled_ = true;
    executor_.postDelayed(*reusable - now, [weak = std::weak_ptr<XTestTypist*>(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        (*self)->settledCheckScheduled_ = false;
        (*self)->checkSettled();
    });
}

void XTestTypist::checkHandled()
{
    if (handledCallbacks_.empty() || !queue_.empty()) return;
    const auto now = executor_.now();
    // A window handles its events in order: the last batch's answer covers all before it.
    const auto handledFrom = lastTyped_ ? reusableFrom(SlotUse{*lastTyped_, lastBatch_}) : now;
    if (handledFrom <= now) {
        for (auto& handled : std::exchange(handledCallbacks_, {})) executor_.post(std::move(handled));
        return;
    }
    if (handledCheckScheduled_) return;
    handledCheckScheduled_ = true;
    executor_.postDelayed(handledFrom - now, [weak = std::weak_ptr<XTestTypist*>(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        (*self)->handledCheckScheduled_ = false;
        (*self)->checkHandled();
    });
}

void XTestTypist::scheduleRestore()
{
    if (restoreScheduled_ || !lastTyped_) return;
    restoreScheduled_ = true;
    const auto due = *lastTyped_ + timing_.restore;
    executor_.postDelayed(std::max(due - executor_.now(), async::Duration::zero()),
                          [weak = std::weak_ptr<XTestTypist*>(self_)] {
                              const auto self = weak.lock();
                              if (!self) return;
                              XTestTypist& typist = **self;
                              typist.restoreScheduled_ = false;
                              const auto now = typist.executor_.now();
                              const auto reusable = typist.pool_ ? typist.pool_->allReusable() : std::nullopt;
                              const bool quiet = typist.queue_.empty() && now >= *typist.lastTyped_ + typist.timing_.restore;
                              if (quiet && (!reusable || *reusable <= now)) {
                                  try {
                                      typist.restoreKeymap();
                                  } catch (const std::system_error&) {
                                      // The keys stay borrowed; the next typing reuses them.
                                  }
                                  return;
                              }
                              typist.scheduleRestore();
                          });
}

void XTestTypist::restoreKeymap()
{
    if (!pool_) return;
    display_.processPendingEvents();
    verifyBorrowedKeys();
    const auto keycodes = pool_->occupiedKeycodes();
    pool_->clear();
    if (keycodes.empty()) return;
    display_.checked("restoring the keyboard mapping", [&] { writeKeys(keycodes); });
}

} // namespace orvane::platform
