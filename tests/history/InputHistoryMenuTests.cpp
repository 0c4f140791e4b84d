/*
 * Tests InputHistoryMenu, which turns the entries of an InputHistoryStore into menu items and acts
 * on the one chosen. menuTitle cuts a text to one line of at most thirty grapheme clusters plus an
 * ellipsis. items() lists entries newest first with their full text as tooltip, then a separator
 * and a Clear item, or a disabled empty item when there are no entries. choose() copies an entry's
 * text alone to the pasteboard or clears the store, and ignores items whose entry is gone.
 */
#include "async/ManualExecutor.h"
#include "history/InputHistoryMenu.h"
#include "platform/json/JsonStringTables.h"
#include "platform/posix/PosixFileManager.h"
#include "support/FakePasteboard.h"
#include "support/FixedWallClock.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace orvane::history {
namespace {

using Kind = InputHistoryMenuItem::Kind;
using testing::FakePasteboard;

std::filesystem::path stringsFolder()
{
    // ctest points this at the source tree so the real string tables are loaded; run directly, the
    // binary throws here.
    const char* sourceDir = std::getenv("ORVANE_SOURCE_DIR");
    if (sourceDir == nullptr) throw std::runtime_error("run through ctest, which sets ORVANE_SOURCE_DIR");
    return std::filesystem::path(sourceDir) / "resources" / "strings";
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(InputHistoryMenuTitle, IsOneLineOfAtMostThirtyCharactersAndAnEllipsis)
{
    const std::string thirty = repeated("a", 30);
    const std::string thirtyKana = repeated("か", 30);
    // The limit counts characters, not bytes: thirty kana are ninety UTF-8 bytes and stay whole.
    const struct {
        const char* name;
        std::string text;
        std::string title;
    } cases[] = {
        {"empty", "", ""},
        {"short", "hello", "hello"},
        {"thirty characters", thirty, thirty},
        {"thirty-one characters", thirty + "b", thirty + "…"},
        {"thirty kana, ninety bytes", thirtyKana, thirtyKana},
        {"thirty-one kanji", repeated("漢", 31), repeated("漢", 30) + "…"},
        {"line feed", "first\nsecond", "first second"},
        {"carriage return and line feed are two spaces", "first\r\nsecond", "first  second"},
        {"every newline character",
         "a\nb\vc\fd\re\u0085f\u2028g\u2029h", "a b c d e f g h"},
        {"other white space stays", "a\tb\u3000c", "a\tb\u3000c"},
        // CR LF is one cluster, but counts as two spaces once replaced: 28 + 2 + 1 is 31.
        {"replaced before counting", repeated("a", 28) + "\r\nb", repeated("a", 28) + "  …"},
        {"clusters, not code points",
         repeated("e\u0301", 29) + "👨‍👩‍👧" + "🇯🇵",
         repeated("e\u0301", 29) + "👨‍👩‍👧" + "…"},
        {"a trailing newline", thirty + "\n", thirty + "…"},
    };
    // Newlines become spaces before counting, so thirty characters and a trailing newline make 31
    // and get cut; 29 accented e's, the family emoji and the flag are 31 clusters, so the flag
    // goes.
    for (const auto& c : cases) {
        // The ellipsis is the single character U+2026, added only when something is cut, so
        // exactly thirty characters stay whole.
        EXPECT_EQ(InputHistoryMenu::menuTitle(c.text), c.title) << c.name;
    }
}

TEST(InputHistoryMenuStrings, EveryLanguageHasTheMenuTexts)
{
    // The check relies on text() giving back the key itself when a language has no text for it.
    for (const char* language : {"en", "ja"}) {
        const platform::JsonStringTables strings(stringsFolder(), language);
        for (const char* key : {"history.menu.title", "history.empty", "history.clear"}) {
            EXPECT_NE(strings.text(key), key) << language << " " << key;
        }
    }
    // A literal Japanese value also shows that the language argument picks the ja table.
    EXPECT_EQ(platform::JsonStringTables(stringsFolder(), "ja").text("history.clear"), "履歴を消去");
}

class InputHistoryMenuTest : public ::testing::Test {
protected:
    orvane::testing::TemporaryDirectory temporary;
    platform::PosixFileManager fileManager;
    orvane::testing::FixedWallClock clock;
    async::ManualExecutor background;
    // Members start in declaration order, so temporary, fileManager, clock and background exist
    // before the store that uses them, and the store before the menu.
    InputHistoryStore store{temporary / "history", fileManager, clock, background};
    platform::JsonStringTables strings{stringsFolder(), "en"};
    FakePasteboard pasteboard;
    InputHistoryMenu menu{store, strings, pasteboard};
};

TEST_F(InputHistoryMenuTest, AnEmptyHistoryShowsTheDisabledEmptyItemASeparatorAndTheEnabledClearItem)
{
    EXPECT_EQ(menu.title(), "Recent Transcripts");
    // Each item is kind, title, tooltip, enabled and entry id; the empty item is the only disabled
    // one, and Clear stays enabled with no entries.
    EXPECT_EQ(menu.items(), (std::vector<InputHistoryMenuItem>{
                                {Kind::empty, "No Transcripts Yet", "", false, std::nullopt},
                                {Kind::separator, "", "", true, std::nullopt},
                                {Kind::clear, "Clear History", "", true, std::nullopt},
                            }));
}

TEST_F(InputHistoryMenuTest, EntriesAreListedNewestFirstWithTheirFullTextAsToolTip)
{
    const std::string longText = "これは三十文字を超える長い文字起こしの例です。改行も\nここに含まれています。";
    store.record("older");
    store.record(longText);
    const auto& entries = store.entries();
    // Store entries are newest first, so entries[0] is longText; the ids tie each item back to its
    // entry for choose().
    EXPECT_EQ(menu.items(), (std::vector<InputHistoryMenuItem>{
                                {Kind::entry, InputHistoryMenu::menuTitle(longText), longText, true, entries[0].id},
                                {Kind::entry, "older", "older", true, entries[1].id},
                                {Kind::separator, "", "", true, std::nullopt},
                                {Kind::clear, "Clear History", "", true, std::nullopt},
                            }));
    // 26 characters, the space from the line feed and three more make thirty; the rest is cut
    // before the ellipsis.
    EXPECT_EQ(menu.items()[0].title, "これは三十文字を超える長い文字起こしの例です。改行も ここに…");
}

TEST_F(InputHistoryMenuTest, ChoosingAnEntryPutsItsWholeTextAloneOnThePasteboard)
{
    // Two items from another program, one with HTML and plain text and one with an image, must all
    // be replaced.
    pasteboard.copyFromOtherApplication({
        {{"text/html", FakePasteboard::bytes("<b>old</b>")}, {std::string(FakePasteboard::plainTextType), FakePasteboard::bytes("old")}},
        {{"image/png", FakePasteboard::bytes("\x89PNG")}},
    });
    store.record("一行目\r\n二行目");
    store.record("newer");

    // items()[1] is the older, two-line entry, because the newest comes first.
    menu.choose(menu.items()[1]);

    ASSERT_EQ(pasteboard.items().size(), 1u);
    // Only the plain-text type is offered, and the copy keeps the CR LF that the title turns into
    // spaces.
    EXPECT_EQ(pasteboard.types(0), std::vector<std::string>{std::string(FakePasteboard::plainTextType)});
    EXPECT_EQ(pasteboard.string(), "一行目\r\n二行目");
}

TEST_F(InputHistoryMenuTest, ChoosingAnItemOfAnEntryNoLongerThereOrTheEmptyItemDoesNothing)
{
    store.record("gone soon");
    // Taken before the clear, so it names an entry that no longer exists.
    const auto stale = menu.items().front();
    store.clear();
    pasteboard.copyFromOtherApplication({{{std::string(FakePasteboard::plainTextType), FakePasteboard::bytes("mine")}}});
    // The change count catches any write, even one that puts the same text back.
    const auto count = pasteboard.changeCount();

    menu.choose(stale);
    menu.choose(menu.items().front()); // the empty item
    menu.choose(menu.items()[1]);      // the separator

    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(pasteboard.string(), "mine");
}

TEST_F(InputHistoryMenuTest, ChoosingClearEmptiesTheHistoryDeletesTheFileAndRebuildsTheMenu)
{
    store.record("one");
    store.record("two");
    // Running the background writer makes the file exist, so its later removal can be checked.
    background.runUntilIdle();
    ASSERT_TRUE(std::filesystem::exists(store.filePath()));
    int changes = 0;
    // changes counts menu rebuilds; the one clear must cause exactly one.
    const auto subscription = menu.observeChanges([&] { ++changes; });

    // Clear is the last item.
    menu.choose(menu.items().back());
    // The removal runs on the background executor, so the file is only gone after this.
    background.runUntilIdle();

    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(store.filePath()));
    EXPECT_EQ(menu.items().front().kind, Kind::empty);

    // Clear stays enabled on an empty history, so choosing it again must leave the store empty and
    // not fail.
    menu.choose(menu.items().back()); // enabled when empty, and harmless
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
} // namespace orvane::history
