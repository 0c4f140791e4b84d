#include "platform/linux/XTestTypist.h"

#include "platform/linux/InjectedKeyRegistry.h"
#include "platform/linux/Keysyms.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11Error.h"
#include "platform/linux/X11KeyboardWatcher.h"
#include "platform/linux/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

// Characters per batch: one keymap change and one round trip each, short enough that the main
// thread turns to its other events in between.
constexpr std::size_t maximumBatch = 64;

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

void XTestTypist::type(std::u32string_view text, Completion done, std::int64_t userData)
{
    Item item;
    item.keysyms = keysymsForText(text);
    item.userData = userData;
    item.done = std::move(done);
    queue_.push_back(std::move(item));
    schedulePump();
}

void XTestTypist::pressKeys(std::vector<unsigned> keycodes, bool isDown, std::int64_t userData)
{
    Item item;
    item.keycodes = std::move(keycodes);
    item.isText = false;
    item.isDown = isDown;
    item.userData = userData;
    queue_.push_back(std::move(item));
    schedulePump();
}

std::optional<async::TimePoint> XTestTypist::settledAt() const
{
    if (!pool_ || pool_->occupiedKeycodes().empty()) return std::nullopt;
    const auto last = pool_->lastUse();
    return last ? std::optional(*last + timing_.slotReuse) : std::nullopt;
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

void XTestTypist::finish(Completion done, std::error_code error)
{
    if (!done) return;
    executor_.post([done = std::move(done), error] { done(error); });
}

void XTestTypist::pump()
{
    if (queue_.empty()) return;
    // The key events and keymap changes of earlier batches have come back by now: the watcher
    // and the keymap must have seen them before this batch is planned.
    display_.processPendingEvents();
    Item& item = queue_.front();
    const bool isRelease = !item.isText && !item.isDown;
    if (!isRelease && watcher_.isTypingModifierHeld()) {
        watcher_.resynchronize();
        // Typed now, the characters would arrive altered; the release wakes the typist.
        if (watcher_.isTypingModifierHeld()) return;
    }
    std::optional<async::TimePoint> retry;
    try {
        if (item.isText) {
            retry = typeBatch(item);
        } else {
            sendKeys(item);
        }
    } catch (const std::system_error& error) {
        auto done = std::move(item.done);
        queue_.pop_front();
        finish(std::move(done), error.code());
        if (!queue_.empty()) schedulePump();
        return;
    }
    if (!item.isText || item.next == item.keysyms.size()) {
        auto done = std::move(item.done);
        queue_.pop_front();
        finish(std::move(done), {});
    }
    scheduleRestore();
    if (queue_.empty()) return;
    schedulePump(retry ? std::max(*retry - executor_.now(), async::Duration::zero()) : async::Duration::zero());
}

std::optional<async::TimePoint> XTestTypist::typeBatch(Item& item)
{
    Display* display = display_.handle();
    if (!pool_) {
        const auto spare = keymap_.spareKeycodes();
        keymap_.reserve(spare);
        pool_.emplace(spare, timing_.slotReuse);
        verifiedGeneration_ = keymap_.generation();
    }
    verifyBorrowedKeys();

    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        throw std::system_error(X11Error::requestFailed, "reading the keyboard state");
    }
    const unsigned group = state.group;
    const auto now = executor_.now();

    std::vector<Stroke> strokes;
    std::vector<unsigned> remapped;
    std::optional<async::TimePoint> retry;
    std::size_t next = item.next;
    while (next < item.keysyms.size() && strokes.size() < maximumBatch) {
        const std::uint32_t keysym = item.keysyms[next];
        if (const auto stroke = keymap_.strokeFor(keysym, group)) {
            strokes.push_back(Stroke{stroke->keycode, stroke->shift});
            ++next;
            continue;
        }
        const bool alreadyThere = pool_->find(keysym).has_value();
        const auto slot = pool_->take(keysym, now);
        if (!slot) {
            retry = pool_->nextReuse();
            if (!retry) throw std::system_error(X11Error::requestFailed, "no spare key to type a character with");
            break;
        }
        if (!alreadyThere && std::find(remapped.begin(), remapped.end(), slot->keycode) == remapped.end()) {
            remapped.push_back(slot->keycode);
        }
        strokes.push_back(Stroke{slot->keycode, slot->level == 1});
        ++next;
    }
    if (strokes.empty()) return retry;

    unsigned shiftKeycode = 0;
    if (std::any_of(strokes.begin(), strokes.end(), [](const Stroke& s) { return s.shift; })) {
        const auto shift = keymap_.strokeFor(XK_Shift_L, group);
        if (!shift) throw std::system_error(X11Error::requestFailed, "the keyboard has no Shift key");
        shiftKeycode = shift->keycode;
    }
    std::sort(remapped.begin(), remapped.end());
    sendBatch(strokes, remapped, (state.locked_mods & LockMask) != 0, shiftKeycode, item.userData);
    item.next = next;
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
            if (stroke.shift) key(shiftKeycode, true);
            key(stroke.keycode, true);
            key(stroke.keycode, false);
            if (stroke.shift) key(shiftKeycode, false);
        }
        if (unlockCaps) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    });
}

void XTestTypist::sendKeys(const Item& item)
{
    Display* display = display_.handle();
    const auto now = executor_.now();
    display_.checked(item.isDown ? "pressing keys" : "releasing keys", [&] {
        const auto send = [&](unsigned keycode) {
            injected_.recordInjection(keycode, item.isDown, now, item.userData);
            XTestFakeKeyEvent(display, keycode, item.isDown ? True : False, CurrentTime);
        };
        if (item.isDown) {
            for (const unsigned keycode : item.keycodes) send(keycode);
        } else {
            for (auto keycode = item.keycodes.rbegin(); keycode != item.keycodes.rend(); ++keycode) send(*keycode);
        }
    });
}

void XTestTypist::writeKeys(const std::vector<unsigned>& keycodes)
{
    // One change per run of adjacent keys: a change must not rewrite the keys in between, whose
    // full description the core keymap request cannot carry.
    Display* display = display_.handle();
    std::size_t start = 0;
    while (start < keycodes.size()) {
        std::size_t end = start + 1;
        while (end < keycodes.size() && keycodes[end] == keycodes[end - 1] + 1) ++end;
        std::vector<KeySym> keysyms;
        for (std::size_t i = start; i < end; ++i) {
            for (const auto keysym : pool_->keysyms(keycodes[i])) keysyms.push_back(keysym);
        }
        XChangeKeyboardMapping(display, static_cast<int>(keycodes[start]), 2, keysyms.data(),
                               static_cast<int>(end - start));
        start = end;
    }
}

void XTestTypist::verifyBorrowedKeys()
{
    if (keymap_.generation() == verifiedGeneration_) return;
    verifiedGeneration_ = keymap_.generation();
    // A key that no longer holds what the typist wrote has been taken over by another program
    // (or a new layout): it is not the typist's to use or to empty any more.
    for (const unsigned keycode : pool_->occupiedKeycodes()) {
        if (keymap_.keysyms(keycode) != pool_->keysyms(keycode)) pool_->remove(keycode);
    }
}

void XTestTypist::scheduleRestore()
{
    if (restoreScheduled_ || !pool_ || !pool_->lastUse()) return;
    restoreScheduled_ = true;
    const auto due = *pool_->lastUse() + timing_.restore;
    executor_.postDelayed(std::max(due - executor_.now(), async::Duration::zero()),
                          [weak = std::weak_ptr<XTestTypist*>(self_)] {
                              const auto self = weak.lock();
                              if (!self) return;
                              XTestTypist& typist = **self;
                              typist.restoreScheduled_ = false;
                              const auto last = typist.pool_->lastUse();
                              if (!last) return;
                              if (typist.queue_.empty() && typist.executor_.now() >= *last + typist.timing_.restore) {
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
