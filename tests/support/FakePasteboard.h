#pragma once

#include "platform/Pasteboard.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::testing {

// A pasteboard in memory. Every change, by the code under test or by `copyFromOtherApplication`,
// moves the change count; `makeUnreadable` makes data that a type offers fail to arrive, as data
// of an owner that does not answer does.
class FakePasteboard final : public platform::Pasteboard {
public:
    static constexpr std::string_view plainTextType = "text/plain;charset=utf-8";

    // Called at the start of every operation of the port, e.g. to check the thread or executor
    // the pasteboard is used on.
    std::function<void()> onAccess;
    // Called at every read of an item's data, with its type, e.g. to let time pass as it does
    // while a slow owner delivers.
    std::function<void(std::string_view type)> onRead;

    [[nodiscard]] std::int64_t changeCount() const override
    {
        accessed();
        return changeCount_;
    }
    [[nodiscard]] std::size_t itemCount() const override
    {
        accessed();
        return items_.size();
    }

    [[nodiscard]] std::vector<std::string> types(std::size_t index) const override
    {
        accessed();
        std::vector<std::string> types;
        if (index < items_.size()) {
            for (const auto& [type, data] : items_[index]) types.push_back(type);
        }
        return types;
    }

    [[nodiscard]] std::optional<Data> data(std::size_t index, std::string_view type) const override
    {
        accessed();
        if (onRead) onRead(type);
        if (index >= items_.size() || unreadable_.count({index, std::string(type)}) != 0) return std::nullopt;
        const auto found = items_[index].find(type);
        if (found == items_[index].end()) return std::nullopt;
        return found->second;
    }

    void clearContents() override
    {
        accessed();
        items_.clear();
        unreadable_.clear();
        ++changeCount_;
    }

    void setString(std::string_view text) override
    {
        accessed();
        if (items_.empty()) items_.emplace_back();
        items_.front()[std::string(plainTextType)] = Data(text.begin(), text.end());
        ++changeCount_;
    }

    void writeItems(const std::vector<Item>& items) override
    {
        accessed();
        items_.insert(items_.end(), items.begin(), items.end());
        ++changeCount_;
    }

    // What another application's copy leaves: these items alone.
    void copyFromOtherApplication(std::vector<Item> items)
    {
        items_ = std::move(items);
        unreadable_.clear();
        ++changeCount_;
    }

    void makeUnreadable(std::size_t index, std::string type) { unreadable_.insert({index, std::move(type)}); }

    [[nodiscard]] const std::vector<Item>& items() const noexcept { return items_; }

    // The plain text of the first item, if it has one.
    [[nodiscard]] std::optional<std::string> string() const
    {
        if (items_.empty()) return std::nullopt;
        const auto found = items_.front().find(plainTextType);
        if (found == items_.front().end()) return std::nullopt;
        return std::string(found->second.begin(), found->second.end());
    }

    static Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

private:
    void accessed() const
    {
        if (onAccess) onAccess();
    }

    std::vector<Item> items_;
    std::set<std::pair<std::size_t, std::string>> unreadable_;
    std::int64_t changeCount_ = 0;
};

} // namespace orvane::testing
