#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The system's general pasteboard (the clipboard): an ordered list of items, each offering its
// data under one or more types. A type is the platform's identifier text for a data format
// (MIME types such as "text/plain;charset=utf-8" or "text/html" on Linux).
//
// Threads: every member is called on the main thread only. On Linux the clipboard belongs to
// the GUI toolkit, which allows it on its GUI thread alone (the main executor of the
// application); code running on a background executor hops to the main executor for each
// access. Reads may wait for the owning application to deliver its data; adapters bound that
// wait, and data that does not arrive in time counts as unreadable.
class Pasteboard {
public:
    using Data = std::vector<std::uint8_t>;
    // One item's data by type. Writing an item offers every one of its types.
    using Item = std::map<std::string, Data, std::less<>>;

    virtual ~Pasteboard() = default;

    // A number that differs from every earlier reading once the contents changed hands: it
    // changes with clearContents and with every write by this or any other application, and
    // stays the same while nobody writes. Only compare readings for equality.
    [[nodiscard]] virtual std::int64_t changeCount() const = 0;

    // The number of items currently on the pasteboard (0 when it is empty).
    [[nodiscard]] virtual std::size_t itemCount() const = 0;

    // The types item `index` offers, in the pasteboard's order; empty for an index past the end.
    [[nodiscard]] virtual std::vector<std::string> types(std::size_t index) const = 0;

    // The bytes item `index` holds for `type`; nullopt when they cannot be read (the type is not
    // offered, the owner did not deliver them, the index is past the end).
    [[nodiscard]] virtual std::optional<Data> data(std::size_t index, std::string_view type) const = 0;

    // Empties the pasteboard and makes this application its owner; the writes below add to it.
    virtual void clearContents() = 0;

    // Puts `text` (UTF-8) on the pasteboard under the platform's plain-text type; after
    // clearContents the pasteboard then holds that one text as its one item.
    virtual void setString(std::string_view text) = 0;

    // Adds each of `items`, in order, as one new item.
    virtual void writeItems(const std::vector<Item>& items) = 0;

protected:
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = default;
    Pasteboard& operator=(const Pasteboard&) = default;
};

} // namespace orvane::platform
