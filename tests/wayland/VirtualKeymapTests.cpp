/*
 * Tests VirtualKeymap, which places keysyms on a fixed list of evdev keys and writes an XKB keymap
 * text for them. The tests compile that text with libxkbcommon, as a Wayland client would, and
 * read back what each key types. They cover which keys are chosen, the characters they type,
 * Control coming from the modifier mask alone, and how batches split a list of strokes when its
 * distinct keysyms outnumber the available slots.
 */
#include "platform/wayland/VirtualKeymap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using Stroke = VirtualKeymap::Stroke;

// XKB numbers keys 8 above evdev.
constexpr std::uint32_t xkbOffset = 8;

// Each code point becomes the keysym xkb_utf32_to_keysym gives it, with the stroke's second member
// left 0.
std::vector<Stroke> strokesOf(std::u32string_view text)
{
    std::vector<Stroke> strokes;
    for (const char32_t c : text) strokes.push_back({xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)), 0});
    return strokes;
}

// A keymap as a Wayland client compiles it.
struct CompiledKeymap {
    // With no default include paths, compilation succeeds only if the keymap text is complete in
    // itself and needs nothing from the system's XKB files.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                                                                       &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};

    explicit CompiledKeymap(const std::string& text)
    {
        // A text that fails to compile leaves keymap null, which every test checks with
        // ASSERT_TRUE before using it.
        keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
    }

    // The UTF-8 text that pressing evdev key `key` types with `modifiers` held (real modifier masks).
    [[nodiscard]] std::string typed(std::uint32_t key, std::uint32_t modifiers = 0) const
    {
        // A fresh state per call keeps any modifier or lock set for an earlier key from carrying
        // over.
        const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()),
                                                                           &xkb_state_unref);
        // Only the depressed modifiers are set; latched, locked and every layout field stay 0, so
        // the first group is used.
        xkb_state_update_mask(state.get(), modifiers, 0, 0, 0, 0, 0);
        // The zeroed 16 bytes hold any one character's UTF-8, including a 4-byte emoji, plus its
        // terminator; a key that types nothing leaves the buffer empty and gives "".
        std::array<char, 16> text{};
        xkb_state_key_get_utf8(state.get(), key + xkbOffset, text.data(), text.size());
        return text.data();
    }
};

// The evdev keys that applications act on by their number whatever their keysym: Escape,
// Backspace, Tab, Return, the modifiers, Space, Caps Lock, the function keys, Num and Scroll Lock,
// the keypad, the Japanese and Korean input-method keys, and every key from Linefeed on: the
// navigation and editing block, Power, Menu, Compose, the application and media keys.
std::set<std::uint32_t> actionKeys()
{
    std::set<std::uint32_t> keys{1, 14, 15, 28, 29, 42, 54, 56, 57, 58, 69, 70, 85, 96, 97, 98, 99, 100};
    for (std::uint32_t key = 59; key <= 68; ++key) keys.insert(key);    // F1-F10
    for (std::uint32_t key = 71; key <= 83; ++key) keys.insert(key);    // the keypad
    for (std::uint32_t key = 87; key <= 95; ++key) keys.insert(key);    // F11, F12, Ro .. KP comma
    for (std::uint32_t key = 101; key <= 255; ++key) keys.insert(key);  // navigation, editing, media, ...
    return keys;
}

TEST(VirtualKeymapTest, TypesOnlyWithCharacterKeysThatXWaylandCanHold)
{
    // Duplicates would put two keysyms on one key, so the list must be distinct and each key must
    // avoid the action keys.
    const auto keys = VirtualKeymap::keys();
    const std::set<std::uint32_t> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), keys.size());
    for (const std::uint32_t key : keys) {
        EXPECT_FALSE(actionKeys().contains(key)) << "key " << key;
        // X keycodes run only up to 255, so evdev key plus 8 must stay below 256 for XWayland to
        // carry it.
        EXPECT_LT(key + xkbOffset, 256U) << "key " << key;
    }
}

TEST(VirtualKeymapTest, EachKeyTypesItsCharacterAsAClientReadsTheKeymap)
{
    // Twelve characters of different kinds: upper and lower case ASCII, a digit, space, kana,
    // kanji, fullwidth punctuation, an emoji beyond the BMP, accented Latin, @ and a newline.
    const std::u32string text = U"aZ0 \u3042\u6F22\u30AB\uFF01\U0001F600\u00E9@\n";
    std::vector<std::uint32_t> keysyms;
    for (const Stroke& stroke : strokesOf(text)) keysyms.push_back(stroke.keysym);
    // The loop expects the i-th keysym on keys()[i], so it relies on the text assigning keysyms to
    // keys in order.
    const CompiledKeymap compiled(VirtualKeymap::text(keysyms));
    ASSERT_TRUE(compiled.keymap);
    const std::vector<std::string> expected{"a", "Z", "0", " ", "あ", "漢", "カ", "！", "😀", "é", "@", "\n"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(compiled.typed(VirtualKeymap::keys()[i]), expected[i]) << "key " << VirtualKeymap::keys()[i];
}

TEST(VirtualKeymapTest, HeldControlComesFromTheModifiersAloneAndKeepsTheKeysCharacter)
{
    const CompiledKeymap compiled(VirtualKeymap::text(std::vector<std::uint32_t>{XKB_KEY_v}));
    ASSERT_TRUE(compiled.keymap);
    const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(compiled.keymap.get()),
                                                                       &xkb_state_unref);
    // With Control depressed, get_one_sym must still give v rather than a control keysym, and Ctrl
    // must be active, which shows the keymap ties controlMask to the Control modifier.
    xkb_state_update_mask(state.get(), VirtualKeymap::controlMask, 0, 0, 0, 0, 0);
    EXPECT_EQ(xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE), 1);
    EXPECT_EQ(xkb_state_key_get_one_sym(state.get(), VirtualKeymap::keys()[0] + xkbOffset),
              static_cast<xkb_keysym_t>(XKB_KEY_v));
}

// slots is how many distinct keysyms one batch may place; batchLengths is the expected stroke
// count of each batch, in order.
struct BatchCase {
    const char* name;
    std::u32string text;
    std::size_t slots;
    std::vector<std::size_t> batchLengths;
};

class VirtualKeymapBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(VirtualKeymapBatchTest, CutsTheStrokesWhereTheKeysRunOut)
{
    const BatchCase& c = GetParam();
    const auto strokes = strokesOf(c.text);
    const auto batches = VirtualKeymap::batches(strokes, c.slots);
    std::vector<std::size_t> lengths;
    std::size_t next = 0;
    for (const auto& batch : batches) {
        lengths.push_back(batch.strokes);
        EXPECT_EQ(batch.first, next);
        next += batch.strokes;
        EXPECT_LE(batch.keysyms.size(), c.slots);
        // Every stroke of the batch finds its keysym on a key of the batch's keymap.
        for (std::size_t i = batch.first; i < batch.first + batch.strokes; ++i) {
            // keyOf gives the key for the keysym in this batch, and std::find turns that key back
            // into its index in keys(), which is also its index in batch.keysyms.
            const std::uint32_t key = VirtualKeymap::keyOf(batch, strokes[i].keysym);
            EXPECT_EQ(batch.keysyms[static_cast<std::size_t>(
                          std::find(VirtualKeymap::keys().begin(), VirtualKeymap::keys().end(), key) -
                          VirtualKeymap::keys().begin())],
                      strokes[i].keysym);
        }
    }
    EXPECT_EQ(next, strokes.size());
    EXPECT_EQ(lengths, c.batchLengths);
}

// Consecutive code points from U+4E00, so all count distinct characters.
std::u32string distinctKanji(std::size_t count)
{
    std::u32string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char32_t>(0x4E00 + i);
    return text;
}

// For "abcabdad" with 3 slots, a, b and c fill the keys, the repeated a and b reuse them, and the
// new d starts a second batch of d, a, d, giving {5, 3}. A limit of 1000 slots still gives {48, 1}
// for 49 characters, so these cases assume keys() has 48 keys.
INSTANTIATE_TEST_SUITE_P(
    Texts, VirtualKeymapBatchTest,
    ::testing::Values(BatchCase{"Empty", U"", 48, {}},
                      BatchCase{"RepeatsShareTheirKey", U"ああああいいいい", 2, {8}},
                      BatchCase{"ANewCharacterBeyondTheKeysStartsABatch", U"abcab" U"d" U"ad", 3, {5, 3}},
                      BatchCase{"ManyDistinctCharacters", distinctKanji(100), 48, {48, 48, 4}},
                      BatchCase{"MoreSlotsThanKeysUseEveryKey", distinctKanji(49), 1000, {48, 1}}),
    [](const ::testing::TestParamInfo<BatchCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace orvane::platform
