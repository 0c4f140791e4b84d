/*
 * Builds the rows of the history submenu from the store's current entries and carries out the
 * action of the chosen row. An entry row carries the entry's id, so choosing it looks the entry up
 * in the store again and copies the text the entry has at that moment to the pasteboard. Labels
 * are flattened to one line and cut by grapheme clusters rather than by bytes, so the cut falls on
 * a cluster boundary.
 */
#include "history/InputHistoryMenu.h"

#include "base/GraphemeBreaker.h"

#include <algorithm>
#include <utility>

namespace orvane::history {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The UTF-8 forms of the newline characters that take more than one byte: NEL (U+0085), LINE
// SEPARATOR (U+2028) and PARAGRAPH SEPARATOR (U+2029). A lead byte never occurs inside another
// character's sequence, so matching these bytes finds exactly those characters.
constexpr std::string_view nextLine = "\xC2\x85";
constexpr std::string_view lineSeparator = "\xE2\x80\xA8";
constexpr std::string_view paragraphSeparator = "\xE2\x80\xA9";

bool isSingleByteNewline(char c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string replacingNewlinesWithSpaces(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        // Each newline byte becomes its own space, so CR LF yields two.
        if (isSingleByteNewline(text.front())) {
            result += ' ';
            text.remove_prefix(1);
        } else if (text.starts_with(nextLine)) {
            result += ' ';
            text.remove_prefix(nextLine.size());
        } else if (text.starts_with(lineSeparator) || text.starts_with(paragraphSeparator)) {
            result += ' ';
            // Both separators are three bytes long, so one prefix length serves either.
            text.remove_prefix(lineSeparator.size());
        } else {
            result += text.front();
            text.remove_prefix(1);
        }
    }
    return result;
}

} // namespace

InputHistoryMenu::InputHistoryMenu(InputHistoryStore& store, const platform::StringTables& strings,
                                   platform::Pasteboard& pasteboard)
    : store_(store)
    , strings_(strings)
    , pasteboard_(pasteboard)
{
}

std::string InputHistoryMenu::title() const { return strings_.text("history.menu.title"); }

std::vector<InputHistoryMenuItem> InputHistoryMenu::items() const
{
    using Kind = InputHistoryMenuItem::Kind;
    const auto& entries = store_.entries();
    std::vector<InputHistoryMenuItem> items;
    // Room for the entries or the single empty row, plus the separator and the clear row.
    items.reserve(std::max<std::size_t>(entries.size(), 1) + 2);
    for (const auto& entry : entries) {
        items.push_back({Kind::entry, menuTitle(entry.text), entry.text, true, entry.id});
    }
    if (entries.empty()) items.push_back({Kind::empty, strings_.text("history.empty"), {}, false, std::nullopt});
    items.push_back({Kind::separator, {}, {}, true, std::nullopt});
    items.push_back({Kind::clear, strings_.text("history.clear"), {}, true, std::nullopt});
    return items;
}

void InputHistoryMenu::choose(const InputHistoryMenuItem& item)
{
    switch (item.kind) {
    case InputHistoryMenuItem::Kind::entry:
        // An entry row without an id does nothing.
        if (item.entryID) copy(*item.entryID);
        break;
    case InputHistoryMenuItem::Kind::clear:
        store_.clear();
        break;
    case InputHistoryMenuItem::Kind::empty:
    case InputHistoryMenuItem::Kind::separator:
        break;
    }
}

async::Subscription InputHistoryMenu::observeChanges(std::function<void()> changed)
{
    // The observer drops the new list: the view needs only the signal and rebuilds through
    // items().
    return store_.observeEntries([changed = std::move(changed)](const InputHistoryStore::Entries&) { changed(); });
}

void InputHistoryMenu::copy(const base::Uuid& id)
{
    const auto& entries = store_.entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.id == id; });
    if (found == entries.end()) return;
    // Cleared first so that the text replaces the earlier contents instead of being added to them.
    pasteboard_.clearContents();
    pasteboard_.setString(found->text);
}

std::string InputHistoryMenu::menuTitle(std::string_view text)
{
    // Newlines become spaces before counting, so the limit applies to the label as it is shown.
    std::string oneLine = replacingNewlinesWithSpaces(text);
    base::GraphemeBreaker breaker;
    breaker.setText(oneLine);
    // Only the first clusters matter: walk one past the limit to learn whether there are more.
    std::size_t cut = 0;
    // Each step yields the end of one more cluster; the text is returned whole as soon as the
    // breaker runs out within the limit.
    for (std::size_t count = 0; count < maximumTitleLength; ++count) {
        const auto boundary = breaker.next();
        if (!boundary) return oneLine;
        cut = *boundary;
    }
    // One more boundary means there is a 31st cluster: a 31-cluster label is cut at the end of its
    // 30th cluster and gets "…" appended, while a 30-cluster label returns here unchanged.
    if (!breaker.next()) return oneLine;
    oneLine.resize(cut);
    oneLine += ellipsis;
    return oneLine;
}

} // namespace orvane::history
