#include "platform/x11/X11Keymap.h"

#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace orvane::platform {

namespace {

bool isTypingModifierKeysym(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

X11Keymap::X11Keymap(X11Display& display) : display_(display)
{
    mappingChanges_ = display_.addListener([this](XEvent& event) {
        if (event.type == MappingNotify) {
            // Keeps Xlib's own copy current as well, for the lookups it makes for us.
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == display_.keyboardExtensionEventBase()) {
            const auto type = reinterpret_cast<const XkbEvent&>(event).any.xkb_type;
            if (type != XkbMapNotify && type != XkbNewKeyboardNotify) return;
        } else {
            return;
        }
        loaded_ = false;
        ++generation_;
    });
    // Changes made through XKEYBOARD (layouts, the typing code's own) come as its events.
    const unsigned changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display_.handle(), XkbUseCoreKbd, changes, changes);
}

void X11Keymap::ensureLoaded()
{
    if (!loaded_) load();
}

void X11Keymap::load()
{
    Display* display = display_.handle();
    const std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb(
        XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd),
        [](XkbDescPtr desc) { XkbFreeKeyboard(desc, 0, True); });
    keys_.clear();
    for (auto& group : strokes_) group.clear();
    modifierMasks_.fill(0);
    levelThree_.reset();
    loaded_ = true;
    if (!xkb) return;

    for (unsigned keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
        Key key;
        const int groups = XkbKeyNumGroups(xkb.get(), keycode);
        const int width = XkbKeyGroupsWidth(xkb.get(), keycode);
        for (int i = 0; i < XkbKeyNumSyms(xkb.get(), keycode); ++i) {
            const KeySym keysym = XkbKeySym(xkb.get(), keycode, i);
            if (keysym == NoSymbol) continue;
            key.hasKeysyms = true;
            if (IsKeypadKey(keysym) || IsPrivateKeypadKey(keysym)) key.isKeypad = true;
        }
        if (groups > 0) {
            for (int level = 0; level < std::min(width, 2); ++level) {
                key.firstGroup[static_cast<std::size_t>(level)] =
                    static_cast<std::uint32_t>(XkbKeySymEntry(xkb.get(), keycode, level, 0));
            }
        }
        keys_[keycode] = key;
        if (!key.hasKeysyms || key.isKeypad) continue;
        // What the key types in each group, without and with Shift, as a client translates it.
        for (unsigned group = 0; group < strokes_.size(); ++group) {
            for (const bool shift : {false, true}) {
                unsigned consumed = 0;
                KeySym keysym = NoSymbol;
                const unsigned state = XkbBuildCoreState(shift ? ShiftMask : 0u, group);
                if (!XkbTranslateKeyCode(xkb.get(), static_cast<KeyCode>(keycode), state, &consumed, &keysym)) continue;
                if (keysym == NoSymbol) continue;
                // With Shift, the key must really have used it: a key that ignores Shift already
                // has its unshifted stroke.
                if (shift && !(consumed & ShiftMask)) continue;
                strokes_[group][static_cast<std::uint32_t>(keysym)].push_back(KeyStroke{keycode, shift});
            }
        }
    }
    for (auto& group : strokes_) {
        for (auto& [keysym, candidates] : group) {
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const KeyStroke& a, const KeyStroke& b) { return !a.shift && b.shift; });
        }
    }

    const std::unique_ptr<XModifierKeymap, int (*)(XModifierKeymap*)> modifiers(XGetModifierMapping(display),
                                                                                 &XFreeModifiermap);
    if (!modifiers) return;
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < modifiers->max_keypermod; ++i) {
            const KeyCode keycode = modifiers->modifiermap[row * modifiers->max_keypermod + i];
            if (keycode != 0) modifierMasks_[keycode] |= 1u << row;
        }
    }

    // The third level: the first unshifted key with ISO_Level3_Shift, the modifier it sets, and a
    // FOUR_LEVEL type whose levels are exactly none, Shift, that modifier, and both.
    const auto selector = strokes_[0].find(XK_ISO_Level3_Shift);
    if (selector == strokes_[0].end() || selector->second.empty() || selector->second.front().shift) return;
    const unsigned keycode = selector->second.front().keycode;
    const unsigned mask = modifierMasks_[keycode];
    if (mask == 0 || (mask & ShiftMask) || XkbGetNames(display, XkbKeyTypeNamesMask, xkb.get()) != Success) return;
    for (int index = 0; index < xkb->map->num_types; ++index) {
        const XkbKeyTypeRec& type = xkb->map->types[index];
        char* name = type.name != None ? XGetAtomName(display, type.name) : nullptr;
        const bool fourLevel = name && std::string_view(name) == "FOUR_LEVEL";
        if (name) XFree(name);
        if (!fourLevel || type.num_levels != 4 || type.mods.mask != (ShiftMask | mask)) continue;
        int levels = 0;
        for (int entry = 0; entry < type.map_count; ++entry) {
            const auto& mapping = type.map[entry];
            if (!mapping.active) continue;
            if ((mapping.mods.mask == ShiftMask && mapping.level == 1) || (mapping.mods.mask == mask && mapping.level == 2)
                || (mapping.mods.mask == (ShiftMask | mask) && mapping.level == 3)) {
                ++levels;
            }
        }
        if (levels == 3) levelThree_ = LevelThree{keycode, index};
        return;
    }
}

std::optional<LevelThree> X11Keymap::levelThree()
{
    ensureLoaded();
    return levelThree_;
}

std::optional<KeyStroke> X11Keymap::strokeFor(std::uint32_t keysym, unsigned group)
{
    ensureLoaded();
    const auto& byKeysym = strokes_[group % strokes_.size()];
    const auto found = byKeysym.find(keysym);
    if (found == byKeysym.end()) return std::nullopt;
    for (const auto& stroke : found->second) {
        if (!reserved_.contains(stroke.keycode)) return stroke;
    }
    return std::nullopt;
}

std::vector<unsigned> X11Keymap::spareKeycodes()
{
    ensureLoaded();
    std::vector<unsigned> spare;
    for (const auto& [keycode, key] : keys_) {
        if (!key.hasKeysyms && !reserved_.contains(keycode)) spare.push_back(keycode);
    }
    std::sort(spare.begin(), spare.end());
    return spare;
}

void X11Keymap::reserve(const std::vector<unsigned>& keycodes)
{
    reserved_.insert(keycodes.begin(), keycodes.end());
}

std::array<std::uint32_t, 2> X11Keymap::keysyms(unsigned keycode)
{
    ensureLoaded();
    const auto found = keys_.find(keycode);
    return found == keys_.end() ? std::array<std::uint32_t, 2>{} : found->second.firstGroup;
}

bool X11Keymap::isTypingModifier(unsigned keycode)
{
    return isTypingModifierKeysym(keysyms(keycode)[0]);
}

unsigned X11Keymap::modifierMask(unsigned keycode)
{
    ensureLoaded();
    return keycode < modifierMasks_.size() ? modifierMasks_[keycode] : 0;
}

std::vector<unsigned> X11Keymap::lockModifierMasks()
{
    ensureLoaded();
    std::vector<unsigned> masks{LockMask};
    for (const KeySym lockKey : {KeySym{XK_Num_Lock}, KeySym{XK_Scroll_Lock}}) {
        for (const auto& [keycode, key] : keys_) {
            if (key.firstGroup[0] != lockKey) continue;
            const unsigned mask = modifierMask(keycode);
            if (mask != 0 && std::find(masks.begin(), masks.end(), mask) == masks.end()) masks.push_back(mask);
        }
    }
    return masks;
}

unsigned X11Keymap::currentGroup() const
{
    XkbStateRec state{};
    if (XkbGetState(display_.handle(), XkbUseCoreKbd, &state) != Success) return 0;
    return state.group;
}

} // namespace orvane::platform
