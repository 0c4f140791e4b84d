#pragma once

#include "async/Published.h"
#include "base/Uuid.h"
#include "history/InputHistoryStore.h"
#include "platform/Pasteboard.h"
#include "platform/StringTables.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::history {

// One row of the history submenu, as the view draws it.
struct InputHistoryMenuItem {
    enum class Kind {
        entry,     // a transcript; choosing it copies the transcript
        empty,     // stands in for the entries when there are none; disabled
        separator, // a line
        clear,     // empties the history
    };

    Kind kind;
    std::string title;
    // The entry's full text for `entry`; empty otherwise.
    std::string toolTip;
    bool isEnabled = true;
    // The entry shown, for `entry`.
    std::optional<base::Uuid> entryID;

    friend bool operator==(const InputHistoryMenuItem&, const InputHistoryMenuItem&) = default;
};

// The content of the submenu that lists the recent transcripts: one item per entry, newest
// first, or the disabled "history.empty" item; a separator; the "history.clear" item, enabled
// also when the history is empty. The view rebuilds it whenever the store's entries change
// (observeChanges) and hands the chosen item back to `choose`. Main thread only.
class InputHistoryMenu {
public:
    // Labels longer than this many user-perceived characters are cut.
    static constexpr std::size_t maximumTitleLength = 30;

    InputHistoryMenu(InputHistoryStore& store, const platform::StringTables& strings, platform::Pasteboard& pasteboard);

    // The submenu's own title.
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::vector<InputHistoryMenuItem> items() const;

    // Performs an item's action: an entry's text goes to the pasteboard in place of its contents
    // (nothing happens for an entry no longer in the history); the clear item clears the history.
    void choose(const InputHistoryMenuItem& item);

    // Calls `changed` whenever the items change.
    [[nodiscard]] async::Subscription observeChanges(std::function<void()> changed);

    // The one-line label of an entry: every newline character (LF, VT, FF, CR, U+0085, U+2028,
    // U+2029) becomes one space, each on its own (CR LF becomes two spaces); a result longer than
    // `maximumTitleLength` grapheme clusters is cut to that many followed by "…".
    [[nodiscard]] static std::string menuTitle(std::string_view text);

private:
    void copy(const base::Uuid& id);

    InputHistoryStore& store_;
    const platform::StringTables& strings_;
    platform::Pasteboard& pasteboard_;
};

} // namespace orvane::history
