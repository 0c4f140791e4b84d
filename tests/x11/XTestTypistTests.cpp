#include "platform/x11/XTestTypist.h"

#include "support/desktop/DesktopTest.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <system_error>

namespace orvane::platform {
namespace {

using testing::TerminalTarget;

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Keycodes without any keysym, asked of the server directly.
int emptyKeycodeCount(Display* display)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKeycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    int empty = 0;
    for (int keycode = first; keycode <= last; ++keycode) {
        bool any = false;
        for (int i = 0; i < perKeycode; ++i) any = any || keysyms[(keycode - first) * perKeycode + i] != NoSymbol;
        if (!any) ++empty;
    }
    XFree(keysyms);
    return empty;
}

class XTestTypistTest : public testing::DesktopTest {
protected:
    // Types `text` and waits until its key events have reached the server.
    std::error_code type(XTestTypist& typist, std::u32string_view text)
    {
        std::optional<std::error_code> outcome;
        typist.type(text, [&outcome](std::error_code error, std::size_t) { outcome = error; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); })) << "typing did not finish";
        return outcome.value_or(std::make_error_code(std::errc::timed_out));
    }

    TerminalTarget terminal{display, folder.path()};
};

TEST_F(XTestTypistTest, EveryKindOfCharacterArrivesExactlyAndInOrder)
{
    XTestTypist typist(display, keymap, watcher, injected, executor);
    struct Case {
        const char* name;
        std::u32string text;
        std::u32string arrives;
    };
    const Case cases[] = {
        {"Japanese", U"今日は、いい天気ですね。カタカナも。", U"今日は、いい天気ですね。カタカナも。"},
        {"Latin", U"The quick brown Fox jumps", U"The quick brown Fox jumps"},
        {"digits", U"0123456789", U"0123456789"},
        {"punctuation", U"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", U"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"Latin not on the layout", U"Ça déjà vu — naïve Øre ß", U"Ça déjà vu — naïve Øre ß"},
        {"outside the basic plane", U"𠮷野家で😀", U"𠮷野家で😀"},
        {"combining sequences", U"e\u0301 か\u3099 🇯🇵 👍🏽", U"e\u0301 か\u3099 🇯🇵 👍🏽"},
        {"line breaks", U"一行目\n二行目\r\n三行目\r", U"一行目\n二行目\n三行目\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        ASSERT_FALSE(type(typist, c.text)) << c.name;
        expected += utf8(c.arrives);
        EXPECT_TRUE(waitUntil([&] { return terminal.text() == expected; })) << c.name << ": " << terminal.text();
    }
}

TEST_F(XTestTypistTest, MoreCharactersThanSpareKeysArriveExactlyAcrossReuses)
{
    XTestTypist typist(display, keymap, watcher, injected, executor);
    // 160 different ideographs, then the first ones again: far more than the spare keys hold.
    std::u32string text;
    for (char32_t c = U'\u4E00'; c < U'\u4E00' + 160; ++c) text += c;
    text += text.substr(0, 40);
    const auto start = executor.now();
    ASSERT_FALSE(type(typist, text));
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == utf8(text); })) << terminal.text();
    // A key takes another character only after its last one has had time to arrive.
    EXPECT_GE(executor.now() - start, XTestTypingTiming{}.slotReuse);
}

// A window that answers pings tells when it has handled a batch: a slow one gets the keys it
// can keep up with, however far behind it falls.
class SlowWindowTypingTest : public testing::DesktopTest {
protected:
    // 200 characters, 160 of them different: the spare keys take new characters many times.
    std::u32string text()
    {
        std::u32string ideographs;
        for (char32_t c = U'\u4E00'; c < U'\u4E00' + 160; ++c) ideographs += c;
        return ideographs + ideographs.substr(0, 40);
    }

    // 4 ms over each key press: the window falls almost a second behind.
    testing::TextWindowTarget window{display, folder.path(), std::chrono::milliseconds(4)};
};

TEST_F(SlowWindowTypingTest, ArrivesExactlyWhenTheTypistWaitsForTheWindowsAnswers)
{
    XTestTypist typist(display, keymap, watcher, injected, executor);
    bool settled = false;
    typist.type(text());
    typist.whenSettled([&settled] { settled = true; });
    ASSERT_TRUE(waitUntil([&] { return settled; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return window.text() == utf8(text()); })) << window.text();
}

TEST_F(SlowWindowTypingTest, GarblesWhenTheTypistGoesByTimeAlone)
{
    // What the answers protect against: keys given new characters after a fixed time (here none
    // at all, so that no answer can come first), before the window read the old ones.
    XTestTypist typist(display, keymap, watcher, injected, executor,
                       XTestTypingTiming{async::Duration::zero(), async::Duration::zero(), std::chrono::seconds(5)});
    bool settled = false;
    typist.type(text());
    typist.whenSettled([&settled] { settled = true; });
    ASSERT_TRUE(waitUntil([&] { return settled; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return window.text().size() == utf8(text()).size(); }));
    EXPECT_NE(window.text(), utf8(text()));
}

TEST_F(SlowWindowTypingTest, HearsTheWindowsAnswers)
{
    // Were the answers lost, or each taken for an answer to every batch, the typist would wait a
    // minute for the window, or give the keys new characters too early.
    XTestTypist typist(display, keymap, watcher, injected, executor,
                       XTestTypingTiming{std::chrono::milliseconds(50), std::chrono::minutes(1), std::chrono::seconds(5)});
    bool settled = false;
    typist.type(text());
    typist.whenSettled([&settled] { settled = true; });
    ASSERT_TRUE(waitUntil([&settled] { return settled; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return window.text() == utf8(text()); })) << window.text();
}

TEST_F(XTestTypistTest, CapsLockDoesNotChangeTheCase)
{
    XTestTypist typist(display, keymap, watcher, injected, executor);
    xdotool({"key", "Caps_Lock"});
    ASSERT_FALSE(type(typist, U"abc XYZ é"));
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == utf8(U"abc XYZ é"); })) << terminal.text();
    xdotool({"key", "Caps_Lock"});
}

TEST_F(XTestTypistTest, BorrowedKeysAreEmptiedAfterTheLastUseAndWhenTheTypistGoesAway)
{
    const int emptyBefore = emptyKeycodeCount(display.handle());
    {
        XTestTypist typist(display, keymap, watcher, injected, executor,
                           XTestTypingTiming{std::chrono::milliseconds(50), std::chrono::milliseconds(300)});
        ASSERT_FALSE(type(typist, U"漢字"));
        EXPECT_LT(emptyKeycodeCount(display.handle()), emptyBefore);
        EXPECT_TRUE(waitUntil([&] { return emptyKeycodeCount(display.handle()) == emptyBefore; }));

        ASSERT_FALSE(type(typist, U"仮名"));
        EXPECT_LT(emptyKeycodeCount(display.handle()), emptyBefore);
        // Emptied any earlier, the keys could reach the terminal after their characters are gone.
        EXPECT_TRUE(waitUntil([&] { return terminal.text() == utf8(U"漢字仮名"); })) << terminal.text();
    }
    EXPECT_EQ(emptyKeycodeCount(display.handle()), emptyBefore);
}

TEST_F(XTestTypistTest, TextTypedWhileAModifierIsHeldArrivesUnalteredWhenItIsReleased)
{
    // What goes wrong otherwise: a key injected while right Alt is down arrives as Alt+key
    // (xterm makes a different character of it).
    xdotool({"keydown", "Alt_R"});
    xdotool({"key", "a"});
    xdotool({"keyup", "Alt_R"});
    ASSERT_TRUE(waitUntil([&] { return !terminal.text().empty(); }));
    const std::string altered = terminal.text();
    ASSERT_NE(altered, "a");

    XTestTypist typist(display, keymap, watcher, injected, executor);
    std::size_t injectedEvents = 0;
    const auto monitor = watcher.addMonitor(~std::uint64_t{0}, [&](const KeyboardEvent& event) {
        if (event.sourceUserData == ownEventMarker) ++injectedEvents;
    });
    xdotool({"keydown", "Alt_R"});
    settle();
    ASSERT_TRUE(watcher.isTypingModifierHeld());

    bool done = false;
    typist.type(U"あいう abc", [&done](std::error_code, std::size_t) { done = true; });
    typist.type(U"、そのあと", {});
    settle();
    settle();
    EXPECT_FALSE(done);
    EXPECT_EQ(injectedEvents, 0u) << "typed while the modifier was held";

    xdotool({"keyup", "Alt_R"});
    EXPECT_TRUE(waitUntil([&] { return terminal.text() == altered + utf8(U"あいう abc、そのあと"); })) << terminal.text();
    EXPECT_TRUE(done);
}

} // namespace
} // namespace orvane::platform
